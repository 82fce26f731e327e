// Build tool: writes the residue hydrogen table TABLE and its index by name
// as C++ source OUT, compiled into vortan (residue_hydrogens.cpp):
//
//   reshyd_index TABLE OUT
//
// the text as the array kBuiltInTable and the rows, sorted by name, as the
// array kBuiltInIndex (see reshyd_index.h), closed by one more row.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "reshyd_index.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: reshyd_index TABLE OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "reshyd_index: %s cannot be read\n", argv[1]);
        return 1;
    }
    // Lines end in a line feed alone, in the literal as in the offsets.
    std::string text;
    const std::string raw = buf.str();
    for (std::size_t k = 0; k < raw.size(); ++k)
        if (!(raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n')) text += raw[k];
    if (text.find(")reshyd\"") != std::string::npos) {
        std::fprintf(stderr, "reshyd_index: %s holds the text that ends the literal\n", argv[1]);
        return 1;
    }
    const std::vector<RESHYDROW> rows = INDEXRESHYD(text.data(), text.size());

    std::ostringstream out;
    out << "// Written by reshyd_index from " << argv[1] << "; do not edit.\n";
    out << "const char kBuiltInTable[] = R\"reshyd(" << text << ")reshyd\";\n";
    // The rows, then one that ends the array (never looked at).
    out << "const RESHYDROW kBuiltInIndex[] = {\n";
    for (const RESHYDROW& r : rows)
        out << "    {{" << int(static_cast<unsigned char>(r.NAME[0])) << ", "
            << int(static_cast<unsigned char>(r.NAME[1])) << ", "
            << int(static_cast<unsigned char>(r.NAME[2])) << "}, " << r.OFFSET << "u, " << r.LENGTH
            << "u, " << r.LINE << "u},\n";
    out << "    {{0, 0, 0}, 0u, 0u, 0u},\n};\n";
    std::ofstream o(argv[2], std::ios::binary);
    o << out.str();
    o.close();
    if (!o) {
        std::fprintf(stderr, "reshyd_index: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
