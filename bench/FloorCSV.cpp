// The floor for CSV inputs: an RFC 4180 reader and pugixml writing one element per record with
// one child per field.
#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the record starting at aPos; false at the end of the text.
bool ReadRecord(const std::string &aText, size_t &aPos, std::vector<std::string> &aFields)
{
    aFields.clear();
    // A line break at the end of the text therefore adds no empty record, while a blank line in
    // the middle gives a record with one empty field.
    if (aPos >= aText.size())
        return false;
    std::string field;
    bool quoted = false;
    while (aPos < aText.size()) {
        const char c = aText[aPos++];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes stands for one quote character, so "a""b" is read
                // as a"b; a single one ends the quoted part.
                if (aPos < aText.size() && aText[aPos] == '"') {
                    field += '"';
                    ++aPos;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            aFields.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // field.
            field.clear();
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one break; otherwise the LF would be read as a blank record.
            if (c == '\r' && aPos < aText.size() && aText[aPos] == '\n')
                ++aPos;
            break;
        } else {
            field += c;
        }
    }
    // The last field has no comma after it. This also means that a record has at least one field,
    // which main relies on when it takes fields[0].
    aFields.push_back(std::move(field));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_csv INPUT OUTPUT\n");
        return 1;
    }
    // Binary, so that line breaks inside quoted fields arrive unchanged.
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    pugi::xml_document out;
    pugi::xml_node decl = out.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = out.append_child("TaskTree");
    std::vector<std::string> fields;
    size_t pos = 0;
    while (ReadRecord(text, pos, fields)) {
        pugi::xml_node task = root.append_child("TaskNode");
        // The third column is the caption, or the first when the record is shorter.
        task.append_attribute("Caption") = fields.size() > 2 ? fields[2].c_str() : fields[0].c_str();
        for (const std::string &f : fields) {
            // Empty fields write no element, so a child's position does not tell its column.
            if (!f.empty())
                task.append_child("Field").text().set(f.c_str());
        }
    }
    return out.save_file(argv[2], "  ", pugi::format_default, pugi::encoding_utf8) ? 0 : 2;
}
