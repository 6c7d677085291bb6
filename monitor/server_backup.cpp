#include "monitor/server_backup.hpp"

#include "platform/canonical_path.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  const auto real_a = canonical_path(a);
  const auto real_b = canonical_path(b);
  return real_a && real_b && *real_a == *real_b;
}

// The address the server's console listens on: its server-ip when it binds
// to one, else the loopback address (the monitor runs beside the server).
std::string console_host(const ServerProperties& properties) {
  const std::string& ip = properties.server_ip;
  if (ip.empty() || ip == "0.0.0.0" || ip == "::") return "127.0.0.1";
  return ip;
}

}  // namespace

std::optional<RconEndpoint> server_rcon_endpoint(const fs::path& server_folder, const ServerProperties& properties,
                                                 const std::vector<ServerRcon>& configured) {
  for (const ServerRcon& entry : configured) {
    if (!same_folder(entry.server_folder, server_folder)) continue;
    RconEndpoint endpoint;
    endpoint.host = entry.host.empty() ? console_host(properties) : entry.host;
    endpoint.port = entry.port.value_or(properties.rcon_port);
    endpoint.password = entry.password;
    return endpoint;
  }
  // The server itself refuses to start its console without a password.
  if (!properties.rcon_enabled || properties.rcon_password.empty()) return std::nullopt;
  return RconEndpoint{console_host(properties), properties.rcon_port, properties.rcon_password};
}

namespace {

// Runs one console command and logs it with the server's reply.
Result<std::string> logged_command(RconClient& client, std::string_view command, std::chrono::milliseconds timeout,
                                   LogSink& log) {
  auto reply = client.command(command, timeout);
  if (reply) {
    log.log(fmt::format("Sent {} to RCON at {}: {}", command, client.address(),
                        reply->empty() ? "(no reply text)" : *reply));
  }
  return reply;
}

}  // namespace

Status back_up_running_server(const RconEndpoint& endpoint, const ServerBackupTimeouts& timeouts,
                              const std::function<void()>& back_up_worlds, LogSink& log, const StopFlag* stop) {
  auto client = RconClient::connect(endpoint, timeouts.rcon, stop);
  if (!client) return std::unexpected(std::move(client).error());

  auto sequence = [&]() -> Status {
    CK_TRY(logged_command(*client, "save-off", timeouts.rcon.reply, log));
    CK_TRY(logged_command(*client, "save-all flush", timeouts.save, log));
    back_up_worlds();
    return check_stop(stop);
  };
  Status result = sequence();

  // From here on the server may have stopped saving: turn it back on, over a
  // new connection if the old one broke. After a stop, quickly.
  const bool stopped = stop_requested(stop);
  const RconTimeouts& on_timeouts = stopped ? timeouts.after_stop : timeouts.rcon;
  Result<std::string> save_on = fail("RCON at {} closed the connection", client->address());
  if (client->is_open()) {
    client->set_stop(nullptr);
    save_on = logged_command(*client, "save-on", on_timeouts.reply, log);
  }
  if (!save_on) {
    auto again = RconClient::connect(endpoint, on_timeouts);
    save_on = again ? logged_command(*again, "save-on", on_timeouts.reply, log)
                    : Result<std::string>(std::unexpected(std::move(again).error()));
  }
  if (!save_on) {
    const std::string message =
        stopped
            ? fmt::format("save-on not confirmed before the monitor stopped, the server may not save its worlds: {}",
                          save_on.error().message)
            : fmt::format("save-on failed, the server does not save its worlds: {}", save_on.error().message);
    if (!result) return fail("{}; {}", result.error().message, message);
    return fail(message);
  }
  return result;
}

Status turn_saving_on(const RconEndpoint& endpoint, const RconTimeouts& timeouts, LogSink& log, const StopFlag* stop) {
  auto client = RconClient::connect(endpoint, timeouts, stop);
  if (!client) return std::unexpected(std::move(client).error());
  CK_TRY(logged_command(*client, "save-on", timeouts.reply, log));
  return ok();
}

}  // namespace ck
