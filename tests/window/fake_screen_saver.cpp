/*
 * Claims the screen saver's name on a bus and answers method calls there from a background thread.
 * The constructor connects, registers and requests the name, and starts Serve only once all three
 * succeed. Serve records calls under a mutex, and Calls copies them out under the same one.
 */
#include "tests/window/fake_screen_saver.h"

#include <dbus/dbus.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace kobrix::testing {

struct FakeScreenSaver::Impl {
  DBusConnection* c = nullptr;
  std::atomic<bool> stop = false;
  // Guards calls alone; cookie is touched only by the serving thread.
  mutable std::mutex mutex;
  std::vector<std::string> calls;
  dbus_uint32_t cookie = 0;
  std::thread thread;

  void Serve() {
    while (!stop) {
      // The 100 ms limit lets an idle loop notice stop; this call also writes out replies queued
      // below.
      dbus_connection_read_write(c, 100);
      while (DBusMessage* m = dbus_connection_pop_message(c)) {
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
          const char* member = dbus_message_get_member(m);
          DBusMessage* r = dbus_message_new_method_return(m);
          if (member && std::strcmp(member, "Inhibit") == 0) {
            // Counts up before replying, so the first Inhibit gets 1, the second 2.
            ++cookie;
            dbus_message_append_args(r, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
          }
          if (member && (std::strcmp(member, "Inhibit") == 0 || std::strcmp(member, "UnInhibit") == 0)) {
            std::lock_guard lock(mutex);
            calls.emplace_back(member);
          }
          if (!dbus_message_get_no_reply(m)) dbus_connection_send(c, r, nullptr);
          dbus_message_unref(r);
        }
        dbus_message_unref(m);
      }
    }
  }
};

FakeScreenSaver::FakeScreenSaver(const std::string& address) : impl_(std::make_unique<Impl>()) {
  DBusError error;
  dbus_error_init(&error);
  // Private, because libdbus forbids closing a shared connection.
  impl_->c = dbus_connection_open_private(address.c_str(), &error);
  if (impl_->c && dbus_bus_register(impl_->c, &error) &&
      dbus_bus_request_name(impl_->c, "org.freedesktop.ScreenSaver", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
          DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    impl_->thread = std::thread([this] { impl_->Serve(); });
  }
  dbus_error_free(&error);
}

FakeScreenSaver::~FakeScreenSaver() {
  // The thread must be joined before the connection it uses is closed.
  impl_->stop = true;
  if (impl_->thread.joinable()) impl_->thread.join();
  if (impl_->c) {
    dbus_connection_close(impl_->c);
    dbus_connection_unref(impl_->c);
  }
}

bool FakeScreenSaver::started() const { return impl_->thread.joinable(); }

std::vector<std::string> FakeScreenSaver::Calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

}  // namespace kobrix::testing
