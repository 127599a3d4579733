#include "tools/snapshot/InputScript.h"

#include <sstream>
#include <vector>

#include "platform/gui/CFrame.h"

namespace {

bool parseButtons(const std::string& text, int& buttons) {
    static const struct {
        const char* name;
        int flag;
    } names[] = {{"left", kLButton},    {"middle", kMButton}, {"right", kRButton},     {"shift", kShift},
                 {"command", kCommand}, {"option", kOption},  {"control", kControlKey}};
    buttons = 0;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '+')) {
        bool known = false;
        for (const auto& n : names)
            if (part == n.name) {
                buttons |= n.flag;
                known = true;
            }
        if (!known) return false;
    }
    return buttons != 0;
}

}  // namespace

bool playInputScript(CFrame* frame, const std::string& script, std::string& error) {
    std::stringstream lines(script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string text = line.substr(0, line.find('#'));
        std::stringstream in(text);
        std::string command;
        if (!(in >> command)) continue;
        auto fail = [&](const char* why) {
            error = "line " + std::to_string(number) + ": " + why + ": " + line;
            return false;
        };
        std::string buttonText;
        int buttons = kLButton;
        if (command == "click") {
            int x, y;
            if (!(in >> x >> y)) return fail("click needs X Y");
            if (in >> buttonText && !parseButtons(buttonText, buttons)) return fail("unknown buttons");
            frame->click(CPoint(x, y), buttons);
        } else if (command == "drag") {
            int x0, y0, x1, y1, steps = 8;
            if (!(in >> x0 >> y0 >> x1 >> y1)) return fail("drag needs X0 Y0 X1 Y1");
            std::string next;
            if (in >> next) {
                if (isdigit(static_cast<unsigned char>(next[0]))) {
                    steps = std::stoi(next);
                    if (in >> buttonText && !parseButtons(buttonText, buttons))
                        return fail("unknown buttons");
                } else if (!parseButtons(next, buttons)) {
                    return fail("unknown buttons");
                }
            }
            if (steps < 1 || steps > 10000) return fail("steps must be 1 to 10000");
            frame->drag(CPoint(x0, y0), CPoint(x1, y1), steps, buttons);
        } else if (command == "menu") {
            std::vector<int> path;
            int index;
            while (in >> index)
                path.push_back(index);
            if (path.empty()) return fail("menu needs at least one index");
            frame->queueMenuChoice(path);
        } else if (command == "type") {
            std::string rest;
            std::getline(in >> std::ws, rest);
            frame->typeText(rest.c_str());
        } else if (command == "key") {
            std::string name;
            in >> name;
            if (name == "return")
                frame->typeText("\n");
            else if (name == "escape")
                frame->typeText("\x1b");
            else if (name == "backspace")
                frame->typeText("\b");
            else
                return fail("unknown key");
        } else if (command == "idle") {
            int n = 1;
            in >> n;
            for (int i = 0; i < n && i < 10000; ++i)
                frame->idle();
        } else {
            return fail("unknown command");
        }
    }
    return true;
}
