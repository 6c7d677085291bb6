import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

// Plays a running dedicated server for tests: holds the world's session.lock
// as the game does and keeps saving the world (a region file and level.dat)
// every 100 ms, as a busy server's autosave would. Lines on stdin steer it
// the way the server's console commands do: "pause" stops the saving
// (save-off), "flush" saves once (save-all flush), "resume" saves again
// (save-on); each is answered with a line once done. It lets go of the lock
// and exits when stdin closes.
public class ServerStandIn {
  private static final Object saving = new Object();
  private static boolean paused = false;
  private static long saves = 0;

  private static void save(Path world) throws Exception {
    saves++;
    byte[] region = new byte[8192];
    ByteBuffer.wrap(region).putLong(0, saves).putLong(4096, saves);
    Files.write(world.resolve("region").resolve("r.0.0.mca"), region);
    Files.write(world.resolve("level.dat"), ("level " + saves).getBytes(StandardCharsets.UTF_8));
  }

  public static void main(String[] args) throws Exception {
    Path world = Path.of(args[0]);
    Files.createDirectories(world.resolve("region"));
    try (FileChannel channel = FileChannel.open(world.resolve("session.lock"), StandardOpenOption.CREATE,
                                                StandardOpenOption.WRITE)) {
      channel.write(ByteBuffer.wrap("\u2603".getBytes(StandardCharsets.UTF_8)));
      channel.force(true);
      if (channel.tryLock() == null) {
        System.out.println("busy");
        return;
      }
      save(world);
      Thread saver = new Thread(() -> {
        try {
          while (true) {
            Thread.sleep(100);
            synchronized (saving) {
              if (!paused) save(world);
            }
          }
        } catch (Exception stopped) {
        }
      });
      saver.setDaemon(true);
      saver.start();
      System.out.println("locked");
      System.out.flush();

      BufferedReader input = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
      for (String line; (line = input.readLine()) != null;) {
        synchronized (saving) {
          if (line.equals("pause")) paused = true;
          if (line.equals("resume")) paused = false;
          if (line.equals("flush")) save(world);
        }
        System.out.println(line + " done");
        System.out.flush();
      }
    }
  }
}
