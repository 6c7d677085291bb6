// A headless harness for the application record: real settings in a
// temporary application-data folder, a real game folder with a fixture world,
// a real backup folder, the real workers, and in place of the window a
// scripted dashboard (the actions to report on the next frames), a
// recording sound sink and a recording texture store. The clock is real
// time plus an offset the test can move forward.
//
// One test thread; the workers run on their own threads as in the program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "app/sound_sink.hpp"
#include "app/texture_store.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck::test {

class RecordingSoundSink final : public app::SoundSink {
 public:
  void play(std::span<const std::uint8_t> wave) override { plays.push_back(wave.data()); }
  std::vector<const std::uint8_t*> plays;
};

class RecordingTextureStore final : public app::TextureStore {
 public:
  ui::TextureHandle upload(const app::RgbaPixels& pixels) override {
    EXPECT_EQ(pixels.rgba.size(), static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4);
    auto* handle = reinterpret_cast<ui::TextureHandle>(next_++);
    live.insert(handle);
    ++uploads;
    return handle;
  }
  void release(ui::TextureHandle texture) override {
    EXPECT_EQ(live.erase(texture), 1u) << "released a texture that is not live";
    ++releases;
  }
  std::set<ui::TextureHandle> live;
  int uploads = 0;
  int releases = 0;

 private:
  std::uintptr_t next_ = 0x1000;
};

// What the dashboard reports: the queued actions, one entry per frame.
class ScriptedDashboard {
 public:
  void then(ui::DashboardActions actions) { script_.push_back(std::move(actions)); }
  ui::DashboardActions draw(const ui::DashboardView& view) {
    last_view = view;
    ++frames;
    if (script_.empty()) return {};
    ui::DashboardActions next = std::move(script_.front());
    script_.pop_front();
    return next;
  }
  std::optional<ui::DashboardView> last_view;
  int frames = 0;

 private:
  std::deque<ui::DashboardActions> script_;
};

// Holds callers until opened; for seeing the application while a worker is
// still at work.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_cv_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_cv_;
  bool open_ = false;
};

inline const std::uint8_t kWave[] = {'R', 'I', 'F', 'F'};

class AppHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("APPDATA", dir_ / "appdata");
    game_ = dir_ / "game";
    backups_ = dir_ / "backups";
    std::filesystem::create_directories(game_ / "saves");
  }
  void TearDown() override { app_.reset(); }

  // A world of the fixtures in the game folder.
  std::filesystem::path add_world(const std::string& name, std::string_view fixture = "worlds/small") {
    const auto world = game_ / "saves" / name;
    copy_fixture(fixture, world);
    return world;
  }

  app::StartupFacts facts(std::optional<BackupMode> saved_style) const {
    app::StartupFacts facts;
    facts.config.backup_mode = saved_style;
    facts.config.backup_dir = backups_;
    facts.game_folders = {game_};
    facts.backup_folder = {backups_, false};
    return facts;
  }

  app::AppServices services() {
    app::AppServices services;
    services.textures = &textures_;
    services.sound = &sound_;
    services.notification_wave = kWave;
    services.draw_dashboard = [this](const ui::DashboardView& view) { return dashboard_.draw(view); };
    services.request_repaint_after = [this](std::chrono::milliseconds delay) { repaint_requests_.push_back(delay); };
    services.now = [this] { return std::chrono::steady_clock::now() + clock_offset_; };
    services.monitor_log = dir_ / "monitor.log";
    services.monitor_poll_interval = std::chrono::milliseconds(50);
    services.system_text = "Test · Local + Drive";
    return services;
  }

  // The application as the program starts it; the start-up rebuild of the
  // catalogue is waited for, however slow the machine.
  app::Application& start(app::StartupFacts startup_facts) {
    return adopt(std::make_unique<app::Application>(std::move(startup_facts), mark_, banner_, services()));
  }
  app::Application& adopt(std::unique_ptr<app::Application> app) {
    app_ = std::move(app);
    app_->wait_for_catalogue(std::chrono::seconds(60));
    return *app_;
  }
  app::Application& start(std::optional<BackupMode> saved_style) { return start(facts(saved_style)); }

  app::FrameOutcome frame(ui::DashboardActions actions = {}, app::FrameInput input = {}) {
    dashboard_.then(std::move(actions));
    return app_->frame(input);
  }

  // Runs frames (with no actions) until `done` or the timeout; true when done.
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      idle_frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // One frame without actions, as frames_until runs them.
  virtual void idle_frame() { app_->frame(); }

  [[nodiscard]] const app::AppState& state() const { return app_->state(); }
  [[nodiscard]] std::string status_text() const { return state().status ? state().status->text : "<none>"; }
  [[nodiscard]] bool status_positive() const { return state().status && state().status->positive; }
  [[nodiscard]] bool monitor_thread_exists() const { return state().monitor.has_value(); }

  TempDir dir_;
  ScopedEnvironment env_;
  std::filesystem::path game_;
  std::filesystem::path backups_;
  RecordingSoundSink sound_;
  RecordingTextureStore textures_;
  ScriptedDashboard dashboard_;
  std::vector<std::chrono::milliseconds> repaint_requests_;
  std::chrono::steady_clock::duration clock_offset_{};
  ui::TextureHandle mark_ = reinterpret_cast<ui::TextureHandle>(0x10);
  ui::TextureHandle banner_ = reinterpret_cast<ui::TextureHandle>(0x20);
  std::unique_ptr<app::Application> app_;
};

}  // namespace ck::test
