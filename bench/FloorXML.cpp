// The floor for XML inputs: what pugixml alone costs to parse the input and write a document of
// the same content. Every element is copied with its attributes turned into child elements, as
// the product's document stores a task's fields.
#include <pugixml.hpp>

#include <cstdio>

namespace {

void Copy(const pugi::xml_node &aFrom, pugi::xml_node aTo)
{
    for (const pugi::xml_attribute &a : aFrom.attributes())
        aTo.append_child(a.name()).text().set(a.value());
    for (const pugi::xml_node &c : aFrom.children()) {
        if (c.type() == pugi::node_element)
            Copy(c, aTo.append_child(c.name()));
        else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            aTo.append_child(pugi::node_pcdata).set_value(c.value());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_xml INPUT OUTPUT\n");
        return 1;
    }
    pugi::xml_document in;
    if (!in.load_file(argv[1])) {
        std::fprintf(stderr, "cannot parse %s\n", argv[1]);
        return 1;
    }
    pugi::xml_document out;
    pugi::xml_node decl = out.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    const pugi::xml_node root = in.document_element();
    Copy(root, out.append_child(root.name()));
    return out.save_file(argv[2], "  ", pugi::format_default, pugi::encoding_utf8) ? 0 : 2;
}
