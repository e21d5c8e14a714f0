// The terminal backend lives in this folder; this file keeps the library non-empty until then.
namespace tp::platform::terminal {
int BackendPlaceholder() { return 0; }
}  // namespace tp::platform::terminal
