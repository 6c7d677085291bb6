/*
 * Keeps a run's stop request and current activity under one mutex, and raises a shared flag when
 * waits and storage work are to end. begin_backup looks for a stop and records the world in one
 * lock hold, so a delayed stop either finds that backup running or keeps it from starting. In the
 * first case the flag stays unset until end_backup raises it.
 */
#include "monitor/monitor_control.hpp"

#include <utility>

namespace ck {

void MonitorControl::note_cause(MonitorStopCause cause) {
  // The first cause stands: Restore followed by Requested still reports Restore, though the second
  // request can hasten the end.
  if (!stop_asked_) cause_ = cause;
  stop_asked_ = true;
}

void MonitorControl::stop(MonitorStopCause cause) {
  {
    const std::lock_guard lock(mutex_);
    note_cause(cause);
  }
  flag_->request();
}

void MonitorControl::stop_after_backup(MonitorStopCause cause) {
  bool now = false;
  {
    const std::lock_guard lock(mutex_);
    note_cause(cause);
    stop_after_backup_ = true;
    now = !activity_.backing_up.has_value();
  }
  if (now) flag_->request();
}

bool MonitorControl::stop_requested() const {
  const std::lock_guard lock(mutex_);
  return stop_asked_;
}

MonitorStopCause MonitorControl::stop_cause() const {
  const std::lock_guard lock(mutex_);
  return cause_;
}

MonitorControl::Activity MonitorControl::activity() const {
  const std::lock_guard lock(mutex_);
  return activity_;
}

bool MonitorControl::begin_backup(const std::filesystem::path& world) {
  const std::lock_guard lock(mutex_);
  if (stop_asked_) return false;
  activity_.backing_up = world;
  return true;
}

void MonitorControl::end_backup() {
  bool now = false;
  {
    const std::lock_guard lock(mutex_);
    activity_.backing_up.reset();
    now = stop_after_backup_;
  }
  if (now) flag_->request();
}

void MonitorControl::set_in_use(std::vector<std::filesystem::path> worlds) {
  const std::lock_guard lock(mutex_);
  activity_.in_use = std::move(worlds);
}

}  // namespace ck
