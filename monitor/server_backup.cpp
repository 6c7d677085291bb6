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

Status back_up_running_server(const RconEndpoint& endpoint, const ServerBackupTimeouts& timeouts,
                              const std::function<void()>& back_up_worlds) {
  auto client = RconClient::connect(endpoint, timeouts.rcon);
  if (!client) return std::unexpected(std::move(client).error());

  auto sequence = [&]() -> Status {
    CK_TRY(client->command("save-off"));
    CK_TRY(client->command("save-all flush", timeouts.save));
    back_up_worlds();
    return ok();
  };
  Status result = sequence();

  // From here on the server may have stopped saving: turn it back on, over a
  // new connection if the old one broke.
  auto save_on = client->command("save-on");
  if (!save_on) {
    auto again = RconClient::connect(endpoint, timeouts.rcon);
    save_on = again ? again->command("save-on") : std::unexpected(std::move(again).error());
  }
  if (!save_on) {
    const std::string message =
        fmt::format("save-on failed, the server does not save its worlds: {}", save_on.error().message);
    if (!result) return fail("{}; {}", result.error().message, message);
    return fail(message);
  }
  return result;
}

}  // namespace ck
