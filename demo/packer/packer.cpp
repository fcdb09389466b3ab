// The packer: makes a mirror release of the demo casino from a build tree
// and the kit.
//
//     packer --modules demo/packer/modules.lst --root build=<build>/bin
//            --root kit=demo/brand ... --site https://127.0.0.1:8443
//            --release r1 --mirror <www> [--bootstrap <folder>]
//            [--previous <www>/filemap/r0 --patch <installed name>]...
//
// writes <www>/filemap/r1/ (see demo/packer/release.h).
//
//     packer --site-only --site https://127.0.0.1:8444 --release r1 --mirror <www>
//
// points a release packed before at another site (its server map only).
// Ends with 0 when everything was written, 2 on a bad command line, 1
// otherwise.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "demo/packer/release.h"

namespace {

int Usage(const char* text) {
    std::fprintf(stderr, "packer: %s\n", text);
    std::fprintf(stderr,
                 "usage: packer --modules <file> --root <name>=<folder>... --site <https address> --release <name>\n"
                 "              --mirror <folder> [--bootstrap <folder>] [--previous <release folder>"
                 " --patch <installed name>...] [--bsdiff <program>]\n"
                 "       packer --site-only --site <https address> --release <name> --mirror <folder>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modules;
    std::map<std::string, std::string> roots;
    packer::PackOptions options;
    bool siteOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--site-only") {
            siteOnly = true;
            continue;
        }
        if (i + 1 >= argc) return Usage(("a value is missing after " + option).c_str());
        const std::string value = argv[++i];
        if (option == "--modules") {
            modules = value;
        } else if (option == "--root") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) return Usage("a root is <name>=<folder>");
            roots[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (option == "--site") {
            options.site = value;
        } else if (option == "--release") {
            options.release = value;
        } else if (option == "--mirror") {
            options.mirror = value;
        } else if (option == "--bootstrap") {
            options.bootstrap = value;
        } else if (option == "--previous") {
            options.previous = value;
        } else if (option == "--patch") {
            options.patches.push_back(value);
        } else if (option == "--bsdiff") {
            options.bsdiff = value;
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    std::string error;
    if (siteOnly) {
        if (options.site.empty() || options.release.empty() || options.mirror.empty()) {
            return Usage("--site-only needs --site, --release and --mirror");
        }
        if (!packer::SetReleaseSite(options, error)) {
            std::fprintf(stderr, "packer: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (modules.empty() || options.site.empty() || options.release.empty() || options.mirror.empty()) {
        return Usage("--modules, --site, --release and --mirror are needed");
    }
    packer::ReleaseSpec spec;
    if (!packer::ReadReleaseSpec(modules, roots, spec, error) || !packer::PackRelease(spec, options, error)) {
        std::fprintf(stderr, "packer: %s\n", error.c_str());
        return 1;
    }
    std::printf("packer: release %s written to %s\n", options.release.c_str(), packer::ReleaseFolder(options).c_str());
    return 0;
}
