// Build tool: writes fontconfig's description of each bundled face, one per line, with the
// face's resource path as its file. The client hands these to fontconfig at start, so no face
// has to be opened and measured (every glyph's coverage) before the first frame.
//
//   vantiro-font-patterns OUT PREFIX FILE...
//
// Each description is read back and compared with the original here, so a description that
// would not survive the trip fails the build instead of changing a face at run time.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string>

namespace {

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool describe(const std::string& file, const std::string& prefix, std::string* line) {
    int count = 0;
    FcPattern* face =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count);
    if (!face) {
        std::fprintf(stderr, "vantiro-font-patterns: not a font: %s\n", file.c_str());
        return false;
    }
    if (count != 1) {
        std::fprintf(stderr, "vantiro-font-patterns: %s holds %d faces; one is expected\n",
                     file.c_str(), count);
        FcPatternDestroy(face);
        return false;
    }
    const std::string resource = prefix + baseName(file);
    FcPatternDel(face, FC_FILE);
    FcPatternAddString(face, FC_FILE, reinterpret_cast<const FcChar8*>(resource.c_str()));

    FcChar8* text = FcNameUnparse(face);
    FcPattern* back = text ? FcNameParse(text) : nullptr;
    const bool same = back && FcPatternEqual(face, back);
    if (same)
        *line = reinterpret_cast<const char*>(text);
    else
        std::fprintf(stderr, "vantiro-font-patterns: %s does not survive the round trip\n",
                     file.c_str());
    if (back) FcPatternDestroy(back);
    if (text) FcStrFree(text);
    FcPatternDestroy(face);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vantiro-font-patterns OUT PREFIX FILE...\n");
        return 2;
    }
    std::string out;
    for (int i = 3; i < argc; ++i) {
        std::string line;
        if (!describe(argv[i], argv[2], &line)) return 1;
        out += line + '\n';
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "vantiro-font-patterns: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
