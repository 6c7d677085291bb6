import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

// Plays the game's part for tests: opens a world's session.lock for writing,
// writes the snowman, flushes and takes the lock the way the game does, then
// holds it until a line arrives on stdin or stdin closes.
public class SessionLockHolder {
  public static void main(String[] args) throws Exception {
    try (FileChannel channel = FileChannel.open(Path.of(args[0]), StandardOpenOption.CREATE, StandardOpenOption.WRITE)) {
      channel.write(ByteBuffer.wrap("\u2603".getBytes(StandardCharsets.UTF_8)));
      channel.force(true);
      FileLock lock = channel.tryLock();
      System.out.println(lock != null ? "locked" : "busy");
      System.out.flush();
      System.in.read();
    }
  }
}
