#include "terminal/CharSets.h"

#include <initializer_list>
#include <utility>

namespace tarvik::CharSets {

namespace {

constexpr Table make(std::initializer_list<std::pair<char, char32_t>> entries) {
    Table t;
    for (const auto& [from, to] : entries)
        t.map[static_cast<unsigned char>(from)] = to;
    return t;
}

// The tables are constants: initialised before any code runs and never written.
constexpr Table decSpecialGraphics = make({
    {'`', U'\u25C6'}, {'a', U'\u2592'}, {'b', U'\u2409'}, {'c', U'\u240C'}, {'d', U'\u240D'},
    {'e', U'\u240A'}, {'f', U'\u00B0'}, {'g', U'\u00B1'}, {'h', U'\u2424'}, {'i', U'\u240B'},
    {'j', U'\u2518'}, {'k', U'\u2510'}, {'l', U'\u250C'}, {'m', U'\u2514'}, {'n', U'\u253C'},
    {'o', U'\u23BA'}, {'p', U'\u23BB'}, {'q', U'\u2500'}, {'r', U'\u23BC'}, {'s', U'\u23BD'},
    {'t', U'\u251C'}, {'u', U'\u2524'}, {'v', U'\u2534'}, {'w', U'\u252C'}, {'x', U'\u2502'},
    {'y', U'\u2264'}, {'z', U'\u2265'}, {'{', U'\u03C0'}, {'|', U'\u2260'}, {'}', U'\u00A3'},
    {'~', U'\u00B7'},
});

constexpr Table unitedKingdom = make({{'#', U'\u00A3'}});

constexpr Table usAscii = make({});

constexpr Table dutch = make({
    {'#', U'\u00A3'},
    {'@', U'\u00BE'},
    {'[', U'\u0133'},
    {'\\', U'\u00BD'},
    {']', U'|'},
    {'{', U'\u00A8'},
    {'|', U'f'},
    {'}', U'\u00BC'},
    {'~', U'\u00B4'},
});

constexpr Table finnish = make({
    {'[', U'\u00C4'},
    {'\\', U'\u00D6'},
    {']', U'\u00C5'},
    {'^', U'\u00DC'},
    {'`', U'\u00E9'},
    {'{', U'\u00E4'},
    {'|', U'\u00F6'},
    {'}', U'\u00E5'},
    {'~', U'\u00FC'},
});

constexpr Table french = make({
    {'#', U'\u00A3'},
    {'@', U'\u00E0'},
    {'[', U'\u00B0'},
    {'\\', U'\u00E7'},
    {']', U'\u00A7'},
    {'{', U'\u00E9'},
    {'|', U'\u00F9'},
    {'}', U'\u00E8'},
    {'~', U'\u00A8'},
});

constexpr Table frenchCanadian = make({
    {'@', U'\u00E0'},
    {'[', U'\u00E2'},
    {'\\', U'\u00E7'},
    {']', U'\u00EA'},
    {'^', U'\u00EE'},
    {'`', U'\u00F4'},
    {'{', U'\u00E9'},
    {'|', U'\u00F9'},
    {'}', U'\u00E8'},
    {'~', U'\u00FB'},
});

constexpr Table german = make({
    {'@', U'\u00A7'},
    {'[', U'\u00C4'},
    {'\\', U'\u00D6'},
    {']', U'\u00DC'},
    {'{', U'\u00E4'},
    {'|', U'\u00F6'},
    {'}', U'\u00FC'},
    {'~', U'\u00DF'},
});

constexpr Table italian = make({
    {'#', U'\u00A3'},
    {'@', U'\u00A7'},
    {'[', U'\u00B0'},
    {'\\', U'\u00E7'},
    {']', U'\u00E9'},
    {'`', U'\u00F9'},
    {'{', U'\u00E0'},
    {'|', U'\u00F2'},
    {'}', U'\u00E8'},
    {'~', U'\u00EC'},
});

constexpr Table norwegianDanish = make({
    {'@', U'\u00C4'},
    {'[', U'\u00C6'},
    {'\\', U'\u00D8'},
    {']', U'\u00C5'},
    {'^', U'\u00DC'},
    {'`', U'\u00E4'},
    {'{', U'\u00E6'},
    {'|', U'\u00F8'},
    {'}', U'\u00E5'},
    {'~', U'\u00FC'},
});

constexpr Table spanish = make({
    {'#', U'\u00A3'},
    {'@', U'\u00A7'},
    {'[', U'\u00A1'},
    {'\\', U'\u00D1'},
    {']', U'\u00BF'},
    {'{', U'\u00B0'},
    {'|', U'\u00F1'},
    {'}', U'\u00E7'},
});

constexpr Table swedish = make({
    {'@', U'\u00C9'},
    {'[', U'\u00C4'},
    {'\\', U'\u00D6'},
    {']', U'\u00C5'},
    {'^', U'\u00DC'},
    {'`', U'\u00E9'},
    {'{', U'\u00E4'},
    {'|', U'\u00F6'},
    {'}', U'\u00E5'},
    {'~', U'\u00FC'},
});

constexpr Table swiss = make({
    {'#', U'\u00F9'},
    {'@', U'\u00E0'},
    {'[', U'\u00E9'},
    {'\\', U'\u00E7'},
    {']', U'\u00EA'},
    {'^', U'\u00EE'},
    {'_', U'\u00E8'},
    {'`', U'\u00F4'},
    {'{', U'\u00E4'},
    {'|', U'\u00F6'},
    {'}', U'\u00FC'},
    {'~', U'\u00FB'},
});

} // namespace

bool Table::empty() const {
    for (char32_t c : map)
        if (c != 0) return false;
    return true;
}

const Table* lookup(uint8_t final) {
    switch (final) {
    case '0':
    case '2':
        return &decSpecialGraphics;
    case 'A':
        return &unitedKingdom;
    case 'B':
        return &usAscii;
    case '4':
        return &dutch;
    case '5':
    case 'C':
        return &finnish;
    case 'R':
        return &french;
    case 'Q':
        return &frenchCanadian;
    case 'K':
        return &german;
    case 'Y':
        return &italian;
    case '6':
    case 'E':
        return &norwegianDanish;
    case 'Z':
        return &spanish;
    case '7':
    case 'H':
        return &swedish;
    case '=':
        return &swiss;
    default:
        return nullptr;
    }
}

char32_t translate(const Table* t, uint8_t b) {
    if (t == nullptr || b > 0x7E) return 0;
    return t->map[b];
}

} // namespace tarvik::CharSets
