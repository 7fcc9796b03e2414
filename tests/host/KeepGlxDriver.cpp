// Linked into the host tests' programs under a sanitizer: keeps Mesa's software driver, which
// GLX loads for each display under Xvfb, loaded to the end. GLX unloads it when a display
// closes. LeakSanitizer would then take what the driver still held in its own variables for
// lost, from a library no longer there, which no suppression can name; ThreadSanitizer, which
// is told to leave the driver's own threads unwatched (tools/tsan.supp), stops the process
// when that library goes.

#include <dlfcn.h>

namespace {
[[maybe_unused]] void* const kDriver = dlopen(ORVANE_GLX_DRI_DRIVER, RTLD_LAZY | RTLD_NODELETE);
}
