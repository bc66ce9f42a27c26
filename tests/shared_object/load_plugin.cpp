// load_plugin PLUGIN NAME...: loads the plugin and prints each name's
// registrable domain, or "-", one a line.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>

using Lookup = int (*)(const char*, char*, std::size_t);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s PLUGIN NAME...\n", argv[0]);
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto lookup = reinterpret_cast<Lookup>(dlsym(plugin, "registrable_domain_of"));
    if (lookup == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    char domain[256];
    for (int i = 2; i < argc; ++i) {
        std::puts(lookup(argv[i], domain, sizeof domain) ? domain : "-");
    }
    return dlclose(plugin) == 0 ? 0 : 1;
}
