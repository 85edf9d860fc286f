// Compiled into every test executable of a ThreadSanitizer build (see
// cmake/VeskSanitizers.cmake), so that a test run by hand behaves as under
// `make tsan`.
//
// Qt, GLib, libdbus and FFmpeg are not built with ThreadSanitizer: it sees
// neither their own locks nor most of the order their queues keep, and would
// report their internals (an event freed on the main thread after another
// thread posted it, GDBus's worker closing a descriptor) as races. Calls from
// them are left out; what our code hands over through Qt's queues is announced
// by ThreadHandover.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1:second_deadlock_stack=1";
}
