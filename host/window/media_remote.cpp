// MPRIS 2 over libdbus: the objects and properties a desktop's media
// controls read, on a private connection to the session bus that the
// window's waits poll.
#include "host/window/media_remote.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

namespace kobrix {
namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";

// Written out by hand, and nothing compares it with the code: a method or property added here
// needs its branch in Handle or its place in Names and AppendProperty, and the other way round.
constexpr const char* kIntrospection = R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg name="xml" type="s" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
  <signal name="PropertiesChanged"><arg type="s"/><arg type="a{sv}"/><arg type="as"/></signal>
 </interface>
 <interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/><method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/><property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/><property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
 </interface>
 <interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/><method name="Previous"/><method name="Pause"/><method name="PlayPause"/>
  <method name="Stop"/><method name="Play"/>
  <method name="Seek"><arg type="x" direction="in"/></method>
  <method name="SetPosition"><arg type="o" direction="in"/><arg type="x" direction="in"/></method>
  <method name="OpenUri"><arg type="s" direction="in"/></method>
  <signal name="Seeked"><arg type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/><property name="Rate" type="d" access="read"/>
  <property name="Metadata" type="a{sv}" access="read"/><property name="Volume" type="d" access="read"/>
  <property name="Position" type="x" access="read"/><property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/><property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/><property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/><property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
 </interface>
</node>
)";

// Appends a variant holding one value of a basic type.
template <typename T>
void AppendVariant(DBusMessageIter* into, int type, const char* signature, T value) {
  // libdbus reads the value through a pointer, for a string through a pointer to the char pointer,
  // which is why value is a parameter of its own with an address. type and signature must name the
  // same type, and v must be closed before into is written to again.
  DBusMessageIter v;
  dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, signature, &v);
  dbus_message_iter_append_basic(&v, type, &value);
  dbus_message_iter_close_container(into, &v);
}

// dbus_bool_t is four bytes wide, and libdbus would read past a C++ bool of one byte.
void AppendBool(DBusMessageIter* into, bool b) { AppendVariant<dbus_bool_t>(into, DBUS_TYPE_BOOLEAN, "b", b); }
void AppendString(DBusMessageIter* into, const char* s) { AppendVariant(into, DBUS_TYPE_STRING, "s", s); }
void AppendDouble(DBusMessageIter* into, double d) { AppendVariant(into, DBUS_TYPE_DOUBLE, "d", d); }

// Appends a variant holding an empty array of strings; an array needs its element signature even
// with nothing in it.
void AppendStrings(DBusMessageIter* into) {
  DBusMessageIter v, a;
  dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "as", &v);
  dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "s", &a);
  dbus_message_iter_close_container(&v, &a);
  dbus_message_iter_close_container(into, &v);
}

// The MediaRemote on a live connection. Messages are handled only inside Poll: the state handed in
// answers the property reads, and the commands found come back as its result, so nothing here
// calls into the window.
class Mpris final : public MediaRemote {
 public:
  // Takes over the caller's reference, which must be to a private connection, as the destructor
  // closes it.
  explicit Mpris(DBusConnection* c) : c_(c) {}
  ~Mpris() override {
    dbus_connection_close(c_);
    dbus_connection_unref(c_);
  }

  // One round: take the new state, read what has come in, answer it, signal a change and send it
  // off. The commands come back in the order they arrived, and what they bring about can show in
  // state at the next Poll at the earliest.
  std::vector<Asked> Poll(const State& state) override {
    state_ = state;
    asked_.clear();
    dbus_connection_read_write(c_, 0);
    while (DBusMessage* m = dbus_connection_pop_message(c_)) {
      Handle(m);
      dbus_message_unref(m);
    }
    // The position is not compared: it moves as the show runs and would set off signal after
    // signal. The first Poll only fills said_, as there is no earlier state to differ from.
    if (!said_ || said_->paused != state.paused || said_->title != state.title || said_->part != state.part) {
      if (said_) SignalChanges();
      said_ = state;
    }
    // Replies and signals are only queued until now; this writes them out.
    dbus_connection_flush(c_);
    return asked_;
  }

 private:
  // Answers one method call. The branches are tried in order, and a call ends in one Reply or
  // Fail, so the caller is not left waiting for its timeout.
  void Handle(DBusMessage* m) {
    if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL) return;
    const char* path = dbus_message_get_path(m);
    const char* interface = dbus_message_get_interface(m);
    const char* member = dbus_message_get_member(m);
    if (!path || std::strcmp(path, kPath) != 0 || !member) return Fail(m, DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
    const auto is = [&](const char* i, const char* name) {
      // D-Bus lets a call leave out its interface; the member name alone then decides.
      return (!interface || std::strcmp(interface, i) == 0) && std::strcmp(member, name) == 0;
    };
    static constexpr std::pair<const char*, Asked> kPlayerCalls[] = {
        {"PlayPause", Asked::kPlayPause}, {"Play", Asked::kPlay},         {"Pause", Asked::kPause},
        {"Next", Asked::kNext},           {"Previous", Asked::kPrevious}, {"Stop", Asked::kStop}};
    for (const auto& [name, asked] : kPlayerCalls) {
      if (is(kPlayer, name)) {
        asked_.push_back(asked);
        return Reply(m, nullptr);
      }
    }
    if (is(kPlayer, "Seek") || is(kPlayer, "SetPosition") || is(kPlayer, "OpenUri")) {
      return Fail(m, DBUS_ERROR_NOT_SUPPORTED, "kobrix jumps by parts and by 10 s, not to a position");
    }
    if (is(kRoot, "Quit")) {
      asked_.push_back(Asked::kQuit);
      return Reply(m, nullptr);
    }
    if (is(kRoot, "Raise")) {
      asked_.push_back(Asked::kRaise);
      return Reply(m, nullptr);
    }
    if (is(kIntrospectable, "Introspect")) {
      return Reply(m, [](DBusMessageIter* out) {
        const char* xml = kIntrospection;
        dbus_message_iter_append_basic(out, DBUS_TYPE_STRING, &xml);
      });
    }
    const char* first = nullptr;
    const char* second = nullptr;
    // A call with missing or wrongly typed arguments fails the test and falls through to the
    // unknown-method error.
    if (is(kProperties, "Get") &&
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING, &second, DBUS_TYPE_INVALID)) {
      const std::string of = first, name = second;
      // Must come before AppendProperty, which has no case for a wrong name: a made-up root
      // property would come back as an empty string list, a made-up player one as true.
      if (!Known(of, name)) return Fail(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
      return Reply(m, [&](DBusMessageIter* out) { AppendProperty(out, of, name); });
    }
    if (is(kProperties, "GetAll") && dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &first, DBUS_TYPE_INVALID)) {
      const std::string of = first;
      return Reply(m, [&](DBusMessageIter* out) { AppendAll(out, of, nullptr); });
    }
    if (is(kProperties, "Set")) return Fail(m, DBUS_ERROR_PROPERTY_READ_ONLY, "the properties are read-only");
    Fail(m, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }

  // Sends the answer, with arguments when body appends them. body runs before Reply returns, so
  // the lambdas may capture Handle's locals by reference.
  void Reply(DBusMessage* call, const std::function<void(DBusMessageIter*)>& body) {
    if (dbus_message_get_no_reply(call)) return;
    DBusMessage* r = dbus_message_new_method_return(call);
    if (!r) return;
    if (body) {
      DBusMessageIter out;
      dbus_message_iter_init_append(r, &out);
      body(&out);
    }
    dbus_connection_send(c_, r, nullptr);
    dbus_message_unref(r);
  }

  void Fail(DBusMessage* call, const char* error, const char* text) {
    if (dbus_message_get_no_reply(call)) return;
    if (DBusMessage* r = dbus_message_new_error(call, error, text)) {
      dbus_connection_send(c_, r, nullptr);
      dbus_message_unref(r);
    }
  }

  // The readable properties by interface, used for the check in Get and for the contents of
  // GetAll. The lists are static, so the reference stays valid.
  static const std::vector<std::string>& Names(const std::string& of) {
    static const std::vector<std::string> root = {
        "CanQuit", "CanRaise", "HasTrackList", "Identity", "DesktopEntry", "SupportedUriSchemes", "SupportedMimeTypes"};
    static const std::vector<std::string> player = {
        "PlaybackStatus", "Rate",          "Metadata", "Volume",   "Position", "MinimumRate", "MaximumRate",
        "CanGoNext",      "CanGoPrevious", "CanPlay",  "CanPause", "CanSeek",  "CanControl"};
    static const std::vector<std::string> none;
    return of == kRoot ? root : of == kPlayer ? player : none;
  }
  static bool Known(const std::string& of, const std::string& name) {
    for (const std::string& n : Names(of)) {
      if (n == name) return true;
    }
    return false;
  }

  // The a{sv} of the interface's properties; only those named, when names are given.
  void AppendAll(DBusMessageIter* out, const std::string& of, const std::vector<std::string>* names) {
    DBusMessageIter dict;
    dbus_message_iter_open_container(out, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const std::string& name : names ? *names : Names(of)) {
      DBusMessageIter entry;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      const char* key = name.c_str();
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
      AppendProperty(&entry, of, name);
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(out, &dict);
  }

  // Appends one property as a variant, from state_ or a constant. It expects a name that Names
  // lists: the last line of either half takes whatever is left.
  void AppendProperty(DBusMessageIter* out, const std::string& of, const std::string& name) {
    if (of == kRoot) {
      if (name == "CanQuit" || name == "CanRaise") return AppendBool(out, true);
      if (name == "HasTrackList") return AppendBool(out, false);
      if (name == "Identity") return AppendString(out, "kobrix");
      if (name == "DesktopEntry") return AppendString(out, "kobrix");
      return AppendStrings(out);
    }
    if (name == "PlaybackStatus") return AppendString(out, state_.paused ? "Paused" : "Playing");
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return AppendDouble(out, 1.0);
    // Percent to a fraction: 85 becomes 0.85.
    if (name == "Volume") return AppendDouble(out, state_.volume / 100.0);
    if (name == "Position") {
      return AppendVariant<dbus_int64_t>(out, DBUS_TYPE_INT64, "x", TicksToMicros(state_.position));
    }
    if (name == "CanSeek") return AppendBool(out, false);
    if (name == "Metadata") return AppendMetadata(out);
    AppendBool(out, true);  // CanGoNext, CanGoPrevious, CanPlay, CanPause, CanControl
  }

  // A variant around a dictionary of two entries. Containers have to be closed from the inside
  // out; entry can be used again once it is closed.
  void AppendMetadata(DBusMessageIter* out) {
    DBusMessageIter v, dict, entry;
    dbus_message_iter_open_container(out, DBUS_TYPE_VARIANT, "a{sv}", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // Part 3 gives /org/kobrix/part/3; a negative part gives the path that MPRIS reserves for no
    // track.
    const std::string track = state_.part >= 0 ? "/org/kobrix/part/" + std::to_string(state_.part)
                                               : "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    const char* keys[] = {"mpris:trackid", "xesam:title"};
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &keys[0]);
    AppendVariant(&entry, DBUS_TYPE_OBJECT_PATH, "o", track.c_str());
    dbus_message_iter_close_container(&dict, &entry);
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &keys[1]);
    const std::string title = state_.part >= 0 ? state_.title : "FaXoN'94 KOBRIXXeN Party Report";
    AppendString(&entry, title.c_str());
    dbus_message_iter_close_container(&dict, &entry);
    dbus_message_iter_close_container(&v, &dict);
    dbus_message_iter_close_container(out, &v);
  }

  // Reads state_, which Poll has already set to the new state. Both properties go out even if just
  // one of them changed.
  void SignalChanges() {
    DBusMessage* s = dbus_message_new_signal(kPath, kProperties, "PropertiesChanged");
    if (!s) return;
    DBusMessageIter out, invalidated;
    dbus_message_iter_init_append(s, &out);
    const char* of = kPlayer;
    dbus_message_iter_append_basic(&out, DBUS_TYPE_STRING, &of);
    const std::vector<std::string> changed = {"PlaybackStatus", "Metadata"};
    AppendAll(&out, kPlayer, &changed);
    // No property is listed as invalidated, but the signal's signature asks for the array all the
    // same.
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "s", &invalidated);
    dbus_message_iter_close_container(&out, &invalidated);
    dbus_connection_send(c_, s, nullptr);
    dbus_message_unref(s);
  }

  DBusConnection* c_;
  State state_;
  // The state at the last change noticed; empty until the first Poll has filled it.
  std::optional<State> said_;
  std::vector<Asked> asked_;
};

// Whether a session bus is there to be found: one named in the environment,
// or the per-user one. libdbus would otherwise start a bus of its own.
bool SessionBusThere() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && address[0]) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // The error_code form gives false instead of throwing if the path cannot be looked at. With
  // /run/user/1000 the file sought is /run/user/1000/bus.
  return runtime && runtime[0] && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

std::unique_ptr<MediaRemote> MediaRemote::Connect() {
  if (!SessionBusThere()) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  // Private, so that popping its messages and closing it touch no other user of libdbus in the
  // process.
  DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!c) {
    dbus_error_free(&error);
    return nullptr;
  }
  // libdbus otherwise ends the process when the session bus goes away.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // A second kobrix on the same desktop takes a name of its own, as MPRIS asks.
  for (const std::string& name :
       {std::string(kRoot) + ".kobrix", std::string(kRoot) + ".kobrix.instance" + std::to_string(getpid())}) {
    // Process 4321 falls back on org.mpris.MediaPlayer2.kobrix.instance4321. DO_NOT_QUEUE keeps it
    // from standing in line for the plain name and being given that later as well.
    const int got = dbus_bus_request_name(c, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    // Also resets error for the next round; libdbus wants it unset when passed in.
    dbus_error_free(&error);
    // From here Mpris owns the connection; the close below is for when both names were refused.
    if (got == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return std::make_unique<Mpris>(c);
  }
  dbus_connection_close(c);
  dbus_connection_unref(c);
  return nullptr;
}

}  // namespace kobrix
