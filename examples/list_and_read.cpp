// Lists a container's entries, then writes one entry's bytes to a file:
//   list_and_read CONTAINER ENTRY OUTPUT
// the library's form of `restool list CONTAINER` and
// `restool cat CONTAINER ENTRY > OUTPUT`.
#include <cstdio>

#include <restool/restool.h>

static int fail(const std::string& text) {
    std::fprintf(stderr, "list_and_read: %s\n", text.c_str());
    return 2;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: list_and_read CONTAINER ENTRY OUTPUT\n");
        return 2;
    }
    restool::Result<restool::Container> container = restool::Container::open(argv[1]);
    if (!container) return fail(container.problem().text());
    for (const restool::Entry& entry : container->entries())
        std::printf("%-12s %6llu %s\n", entry.name.c_str(), static_cast<unsigned long long>(entry.size),
                    restool::methodName(entry.method));

    std::optional<std::size_t> index = container->find(argv[2]);
    if (!index) return fail(std::string(argv[1]) + ": no entry " + argv[2]);
    restool::Result<std::vector<std::uint8_t>> bytes = container->read(*index);
    if (!bytes) return fail(bytes.problem().text());

    std::FILE* output = std::fopen(argv[3], "wb");
    bool written = output && std::fwrite(bytes->data(), 1, bytes->size(), output) == bytes->size();
    if (output && std::fclose(output) != 0) written = false;
    if (!written) return fail(std::string(argv[3]) + ": cannot be written");
    std::printf("%s: %zu bytes -> %s\n", argv[2], bytes->size(), argv[3]);
    return 0;
}
