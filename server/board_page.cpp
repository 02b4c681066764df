/*
 * Renders the board as an HTML page and as a JSON array, ranking rows by their order on the board
 * from 1. Each name is turned into UTF-8 and then escaped for its target: HtmlEscape for the page
 * and JsonEscape for the JSON. The page links each verified row to /runs/ followed by its rank.
 */
#include "server/board_page.h"

#include <cstdio>

namespace server {

std::string HtmlEscape(const std::string& utf8)
{
    std::string out;
    // Works byte by byte: UTF-8 sequences of more than one byte pass through, since none of their
    // bytes is in the ASCII range matched here.
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // The single quote is escaped too, so the text also fits inside a single-quoted attribute.
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string JsonEscape(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        unsigned char b = static_cast<unsigned char>(c);
        // Angle brackets and ampersands too, so the JSON is safe even if
        // someone pastes it into a page
        if (b < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", b);
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string BoardPage(const Board& board)
{
    std::string page =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Varnick Bozzle: the board</title>\n"
        "<style>\n"
        "body { margin: 0; padding: 1rem; font-family: sans-serif; background: #14213d; color: #f1f1f1; }\n"
        "main { max-width: 32rem; margin: 0 auto; }\n"
        "h1 { font-size: 1.6rem; text-align: center; color: #fca311; }\n"
        "table { width: 100%; border-collapse: collapse; font-size: 1.1rem; }\n"
        "th, td { padding: 0.5rem 0.6rem; text-align: left; border-bottom: 1px solid #33415c; }\n"
        "th { color: #fca311; font-weight: normal; }\n"
        ".rank, .best { text-align: right; font-variant-numeric: tabular-nums; }\n"
        ".rank { width: 2.5rem; }\n"
        "td.name { overflow-wrap: anywhere; }\n"
        "p.empty { text-align: center; color: #a0a8b8; }\n"
        ".check { width: 5.5rem; text-align: center; font-size: 0.9rem; }\n"
        ".check a { color: #8ecae6; }\n"
        "p.note { text-align: center; color: #a0a8b8; font-size: 0.9rem; }\n"
        "</style>\n</head>\n<body>\n<main>\n<h1>Varnick Bozzle: the top ten</h1>\n";
    // An empty board gets a line of text instead of a table with no rows.
    if (board.empty()) {
        page += "<p class=\"empty\">No scores yet.</p>\n";
    } else {
        page += "<table>\n<thead><tr><th class=\"rank\">#</th><th>Name</th><th class=\"best\">Best</th>"
                "<th class=\"check\">Run</th></tr></thead>\n<tbody>\n";
        int rank = 1;
        for (const BoardRow& row : board) {
            std::string r = std::to_string(rank++);
            // A verified best links to its run, for anyone to replay
            std::string check = row.verified ? "<a href=\"/runs/" + r + "\">verified</a>" : "not verified";
            page += "<tr><td class=\"rank\">" + r + "</td><td class=\"name\">" + HtmlEscape(NameToUtf8(row.name)) +
                    "</td><td class=\"best\">" + std::to_string(row.best) + "</td><td class=\"check\">" + check +
                    "</td></tr>\n";
        }
        page += "</tbody>\n</table>\n<p class=\"note\">A verified best is a run the server played again;"
                " its run file replays with <code>run_replay</code>.</p>\n";
    }
    page += "</main>\n</body>\n</html>\n";
    return page;
}

std::string BoardJson(const Board& board)
{
    std::string json = "[";
    int rank = 1;
    for (const BoardRow& row : board) {
        // A comma goes before every row but the first, so the array has no trailing comma.
        if (rank > 1) json += ",";
        json += "{\"rank\":" + std::to_string(rank++) + ",\"name\":\"" + JsonEscape(NameToUtf8(row.name)) +
                "\",\"best\":" + std::to_string(row.best) + ",\"verified\":" + (row.verified ? "true" : "false") +
                "}";
    }
    // An empty board gives "[]" followed by a newline.
    return json + "]\n";
}

} // namespace server
