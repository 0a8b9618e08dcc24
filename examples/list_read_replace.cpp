// Lists a container's entries and writes one entry's bytes to a file; given
// two names more, writes a new container in which that entry holds another
// file's bytes, and lists it:
//   list_read_replace CONTAINER ENTRY OUTPUT [FILE NEW]
// the library's form of `restool list CONTAINER`, `restool cat CONTAINER
// ENTRY > OUTPUT`, then `restool replace CONTAINER ENTRY=FILE -o NEW` and
// `restool list NEW`. Every other entry of NEW keeps its stored bytes
// exactly; NEW is written whole or not at all.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <restool/restool.h>

static int fail(const std::string& text) {
    std::fprintf(stderr, "list_read_replace: %s\n", text.c_str());
    return 2;
}

// The messages of a long call, as restool prints them, under this program's name.
struct PrintedMessages : restool::Events {
    void message(restool::Severity, std::string_view file, std::string_view reason) override {
        std::string line(file);
        if (!file.empty()) line += ": ";
        fail(line.append(reason));
    }
};

static void list(const restool::Container& container) {
    for (const restool::Entry& entry : container.entries())
        std::printf("%-12s %6llu %s\n", entry.name.c_str(), static_cast<unsigned long long>(entry.size),
                    restool::methodName(entry.method));
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: list_read_replace CONTAINER ENTRY OUTPUT [FILE NEW]\n");
        return 2;
    }
    restool::Result<restool::Container> container = restool::Container::open(argv[1]);  // restool list CONTAINER
    if (!container) return fail(container.problem().text());
    list(*container);

    std::optional<std::size_t> index = container->find(argv[2]);  // restool cat CONTAINER ENTRY > OUTPUT
    if (!index) return fail(std::string(argv[1]) + ": no entry " + argv[2]);
    restool::Result<std::vector<std::uint8_t>> bytes = container->read(*index);
    if (!bytes) return fail(bytes.problem().text());
    std::FILE* output = std::fopen(argv[3], "wb");
    bool written = output && std::fwrite(bytes->data(), 1, bytes->size(), output) == bytes->size();
    if (!output || std::fclose(output) != 0 || !written) return fail(std::string(argv[3]) + ": cannot be written");
    std::printf("%s: %zu bytes -> %s\n", argv[2], bytes->size(), argv[3]);
    if (argc == 4) return 0;

    restool::ReplaceOptions options;  // restool replace CONTAINER ENTRY=FILE -o NEW
    options.container = argv[1];
    options.replacements = {std::string(argv[2]) + "=" + argv[4]};
    options.output = argv[5];
    PrintedMessages events;
    restool::Result<restool::EditOutcome> done = restool::replace(options, events);
    if (!done) return fail(done.problem().text());
    if (done->problem || done->written.empty()) return done->status;  // its messages went to `events`
    for (const restool::WrittenFile& file : done->written)
        std::printf("wrote %s: %zu entries, %zu replaced, %llu bytes\n", file.path.c_str(), file.entries,
                    file.replaced.size(), static_cast<unsigned long long>(file.bytes));
    restool::Result<restool::Container> replaced = restool::Container::open(argv[5]);  // restool list NEW
    if (!replaced) return fail(replaced.problem().text());
    list(*replaced);
    return done->status;
}
