// The board for people: an HTML page and the same list as JSON.
#pragma once
#include <string>

#include "server/score_store.h"

namespace server {

// A page of the top ten (rank, name, best) that reads on a phone and a
// desktop; every name is escaped, so "<script>" shows as that text
std::string BoardPage(const Board& board);
// [{"rank":1,"name":"...","best":123,"verified":true}, ...]; on the page a
// verified row links to its run (/runs/RANK)
std::string BoardJson(const Board& board);

std::string HtmlEscape(const std::string& utf8);
std::string JsonEscape(const std::string& utf8);

} // namespace server
