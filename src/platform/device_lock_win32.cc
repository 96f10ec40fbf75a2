// The device lock on Windows: a named mutex in the Global namespace, which
// all sessions of the machine share. Windows hands a mutex whose process
// ended to the next run that waits for it.
#include <windows.h>

#include <utility>

#include "device/device_lock.h"

namespace vl {

struct DeviceLock::Held {
  explicit Held(HANDLE handle) : mutex(handle) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (owned) ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  HANDLE mutex;
  bool owned = false;
};

Result<DeviceLock::HeldPtr> DeviceLock::try_take(const std::string& place) {
  const std::string name = "Global\\vistalume-device-" + place;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  // Another user's run made it, with rights for that user alone.
  if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) return HeldPtr();
  if (!mutex) return Error("cannot lock the device at " + place + " (Windows error " +
                           std::to_string(GetLastError()) + ")");
  HeldPtr held = std::make_shared<Held>(mutex);
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return HeldPtr();
  held->owned = true;
  return held;
}

// A mutex does not tell who holds it.
std::string DeviceLock::holder(const std::string&) { return ""; }

// Nor can the mutexes be listed.
std::vector<std::string> DeviceLock::held_places() { return {}; }

}  // namespace vl
