// Backups of a running server: over its remote console the server is told
// to stop writing its worlds (`save-off`), to write everything it holds
// (`save-all flush`, whose reply comes once the save is done), the worlds
// are backed up, and the server is told to write again (`save-on`).
//
// `save-on` follows every `save-off` that may have reached the server: when
// a backup fails, when `save-all flush` fails or times out, when the monitor
// is stopped on the way, and when the connection broke on the way (then it
// is sent over a new connection). A server left with saving off would lose
// everything played since; so a `save-on` that still fails is an error of
// its own. Each command the server answers is logged, with its reply:
// "Sent save-off to RCON at {}: {}".
//
// A stop (the monitor's flag) ends every wait for the server within 50 ms;
// the `save-on` that follows is still sent, over a new connection where the
// old one broke, and waited for no longer than `after_stop` allows.
//
// The endpoint of a server folder: an entry of the settings' `rcon` list for
// that folder, else server.properties when it enables RCON and sets a
// password. Without either there is none.
//
// Called from the monitor's thread; blocks for the length of the backup and
// never longer than the time-outs allow for each reply.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/log_sink.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "game/server_properties.hpp"
#include "monitor/rcon_client.hpp"
#include "settings/config.hpp"

namespace ck {

struct ServerBackupTimeouts {
  RconTimeouts rcon;
  // For `save-all flush`, which writes every loaded chunk first.
  std::chrono::milliseconds save{std::chrono::minutes(5)};
  // For the `save-on` after a stop, which must not keep the monitor long.
  RconTimeouts after_stop{std::chrono::milliseconds(400), std::chrono::milliseconds(400)};
  // For the save-on at start, which must not hold the start of the watching
  // long when a server does not answer.
  RconTimeouts at_start{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)};
};

// The remote console of a server folder, if one is configured.
[[nodiscard]] std::optional<RconEndpoint> server_rcon_endpoint(const std::filesystem::path& server_folder,
                                                               const ServerProperties& properties,
                                                               const std::vector<ServerRcon>& configured);

// save-off, save-all flush, `back_up_worlds`, save-on. Fails with the first
// remote-console error (the worlds are then not backed up when it came
// before them), or kStoppedMessage when stopped on the way; a failed save-on
// is "save-on failed, the server does not save its worlds: {}" ("save-on not
// confirmed before the monitor stopped, the server may not save its worlds:
// {}" after a stop).
[[nodiscard]] Status back_up_running_server(const RconEndpoint& endpoint, const ServerBackupTimeouts& timeouts,
                                            const std::function<void()>& back_up_worlds, LogSink& log,
                                            const StopFlag* stop = nullptr);

// save-on alone: what a monitor sends when it starts, since one that was
// killed between save-off and save-on left the server not saving.
[[nodiscard]] Status turn_saving_on(const RconEndpoint& endpoint, const RconTimeouts& timeouts, LogSink& log,
                                    const StopFlag* stop = nullptr);

}  // namespace ck
