// Reading the JSON files the program writes, for checks: nlohmann-json's
// strict parser, with the reason of a failure as text for the test's
// message. Test thread; no order.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vltest {

// Parses `text` whole; false with the parser's reason in `error`.
bool ParseJson(const std::string& text, nlohmann::json& out, std::string& error);

// The same for the file `path` (its reason names the path).
bool ParseJsonFile(const std::string& path, nlohmann::json& out, std::string& error);

} // namespace vltest
