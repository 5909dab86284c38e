#include "platform/CopyMove.h"

namespace trelin::platform {

Change moveByCopy(CopyMoveSteps& steps, const FileStamp& expected) {
    FileStamp opened;
    if (const auto outcome = steps.openSource(opened); outcome != Change::Done) {
        return outcome == Change::Missing ? Change::Missing : Change::Failed;
    }
    if (!sameVersion(expected, opened)) {
        return Change::Changed;
    }
    if (!steps.createTemporary()) {
        return Change::Failed;
    }
    if (!steps.copyToTemporary() || !steps.flushTemporary()) {
        steps.discardTemporary();
        return Change::Failed;
    }
    if (const auto published = steps.publishTemporary(); published != Change::Done) {
        steps.discardTemporary();
        return published == Change::Exists ? Change::Exists : Change::Failed;
    }
    // The source goes only once its copy would outlive a power cut.
    if (!steps.flushDestinationFolder()) {
        steps.unpublish();
        return Change::Failed;
    }
    const auto removed = steps.removeSource(expected);
    if (removed != Change::Done) {
        steps.unpublish();
        return removed == Change::Exists ? Change::Failed : removed;
    }
    return Change::Done;
}

bool replaceThroughTemporary(ReplaceSteps& steps) {
    if (!steps.createTemporary()) {
        return false;
    }
    // The name moves to the new content only once that content would outlive a power cut.
    if (!steps.fillTemporary() || !steps.flushTemporary() || !steps.replaceWithTemporary()) {
        steps.discardTemporary();
        return false;
    }
    return steps.flushFolder();
}

} // namespace trelin::platform
