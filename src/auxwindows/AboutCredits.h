#pragma once

#include <QString>

namespace trelin::auxwindows {

// The sixteen lines of the About window's credits, each ended by a carriage return and a line
// feed: the title, the rights notice, a separator, the programmer and designer credits, the
// thanks and the download page.
QString aboutCredits();

// Where the credits start when the About window opens, in twips from the viewport's top.
inline constexpr int CreditsFirstTop = 2000;
// Where they start again after rising out of sight.
inline constexpr int CreditsRestartTop = 2090;
// The lowest top they reach before starting again.
inline constexpr int CreditsLowestTop = -5800;
// How far they rise at every tick of the scroll timer, and how often it ticks.
inline constexpr int CreditsStepTwips = 20;
inline constexpr int CreditsTickMs = 50;

// The credits' top after one tick of the scroll timer.
constexpr int nextCreditsTop(int top) {
    const int risen = top - CreditsStepTwips;
    return risen < CreditsLowestTop ? CreditsRestartTop : risen;
}

} // namespace trelin::auxwindows
