// Link descriptors and the files they read: the first line is a descriptor
// (the text between "@(" and ")"), the rest is the text file an "ASC" link
// reads; database queries built from the descriptor are parsed back.
#include "fuzzutil.h"

#include "formula/datalinks.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace plavoro;
    fuzz::Bytes in(data, size);
    const std::string descriptor(in.Line());
    const std::string rest(in.Rest());
    auto d = ParseLinkDescriptor(descriptor);
    if (d) {
        fuzz::Check(d->kind >= kLinkAccess && d->kind <= kLinkAscii, "a known kind");
        fuzz::Check(d->args.size() == (d->kind == kLinkAccess ? 4u : 2u), "all arguments");
        for (const auto& a : d->args)
            fuzz::Check(a.size() <= kLinkArgLength, "an argument keeps its length limit");
        if (d->kind == kLinkAccess) {
            auto sql = BuildAccessQuery(d->args[0], d->args[1], d->args[2], d->args[3]);
            if (sql) {
                auto q = ParseAccessQuery(*sql);
                fuzz::Check(q.has_value(), "a built query parses back");
                fuzz::Check(q->table == d->args[0] && q->display == d->args[1] &&
                                q->link == d->args[2],
                            "the names come back unchanged");
            }
        }
    }
    (void)ParseAccessQuery(descriptor);
    // Text-file links read the rest of the input as their file.
    const std::string path = fuzz::WriteScratch("daten.asc", rest);
    TDDEList links;
    LinkFiles files{"", "", path};
    std::string value;
    if (links.ResolveLink(descriptor, files, value) && d && d->kind == kLinkAscii)
        fuzz::Check(value.size() <= kAscLineLength + 64, "a text-file value keeps to its line");
    return 0;
}
