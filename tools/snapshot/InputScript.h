#pragma once
// Scripted input for an offscreen frame, one command a line ('#' starts a comment):
//   click X Y [BUTTONS]            press and release at (X, Y)
//   drag X0 Y0 X1 Y1 [STEPS] [BUTTONS]
//   menu I [J ...]                 the answer of the next pop-up menu (index per level)
//   type TEXT                      characters for the view with the keyboard focus
//   key return|escape|backspace
//   idle [N]                       N idle steps
// BUTTONS joins left, middle, right, shift, command, option, control with '+' (default left).

#include <string>

class CFrame;

// False, with a message naming the line, when a command cannot be read.
bool playInputScript(CFrame* frame, const std::string& script, std::string& error);
