// A small JSON reader for the tests: objects, arrays, strings (with \u
// escapes to UTF-8), numbers, true, false, null. Strict: trailing text or a
// malformed value is an error.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vltest {

struct TJson {
    enum TKind { jNull, jBool, jNumber, jString, jArray, jObject } Kind = jNull;
    bool Bool = false;
    double Number = 0.0;
    std::string Text;
    std::vector<TJson> Items;
    std::map<std::string, TJson> Fields;

    // The field `name` (a null value when missing).
    const TJson& operator[](const std::string& name) const;
    bool Has(const std::string& name) const { return Fields.count(name) != 0; }
};

bool ParseJson(const std::string& text, TJson& out, std::string& error);
bool ParseJsonFile(const std::string& path, TJson& out, std::string& error);

} // namespace vltest
