// Commits one fault on purpose, named by the first argument, so that a test can check that the
// sanitizer build leaves a report file for it.
#include <cstdio>
#include <cstring>

namespace {

struct Shape {
    virtual ~Shape() = default;
};
struct Mesh : Shape {
    int plates = 0;
};
struct Outline : Shape {};

// Opaque to the optimizer, so that no fault is folded away at compile time.
template <typename T> T launder(T value) {
    T volatile kept = value;
    return kept;
}

} // namespace

int main(int argc, char** argv) {
    const char* fault = argc > 1 ? argv[1] : "";
    if (std::strcmp(fault, "downcast") == 0) {
        Shape* shape = launder<Shape*>(new Outline);
        const int plates = static_cast<Mesh*>(shape)->plates;
        delete shape;
        return plates;
    }
    if (std::strcmp(fault, "leak") == 0) {
        launder(new int[16]);
        return 0;
    }
    if (std::strcmp(fault, "freed") == 0) {
        int* values = launder(new int[4]);
        delete[] values;
        return launder(values)[1];
    }
    if (std::strcmp(fault, "none") == 0)
        return 0;
    std::fprintf(stderr, "probe: unknown fault '%s'\n", fault);
    return 2;
}
