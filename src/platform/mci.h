/*
 * MMControl keeps only its device type, file name and notify flag; the other setters discard their
 * arguments, Position and Length always return 0, and nothing in the class calls onDone or
 * onStopCompleted.
 */
#pragma once
// Placeholder interface of the multimedia device; the real device replaces it.
#include <QString>
#include <functional>

namespace platform {

class MMControl {
 public:
  explicit MMControl(QString deviceType) : deviceType_(std::move(deviceType)) {}
  void setNotify(bool on) { notify_ = on; }
  bool Notify() const { return notify_; }
  void setUpdateInterval(long) {}
  void setFileName(const QString& f) { fileName_ = f; }
  QString FileName() const { return fileName_; }
  void setCommand(const QString&) {}
  void setFrom(long) {}
  long Position() const { return 0; }
  long Length() const { return 0; }
  std::function<void(int)> onDone;
  std::function<void(long)> onStopCompleted;

 private:
  QString deviceType_;
  QString fileName_;
  bool notify_ = false;
};

}  // namespace platform
