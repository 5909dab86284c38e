/*
 * Runs two fixed orders of steps that bring a file into place through a temporary one, with the
 * system's own work behind the step interfaces. Both functions flush the content before it gets
 * its name. A failure between making and naming the temporary file calls discardTemporary; a later
 * one makes moveByCopy call unpublish, while replaceThroughTemporary only returns false.
 */
#include "platform/CopyMove.h"

#include "platform/StepProbe.h"

namespace trelin::platform {

Change moveByCopy(CopyMoveSteps& steps, const FileStamp& expected) {
    FileStamp opened;
    if (const auto outcome = steps.openSource(opened); outcome != Change::Done) {
        return outcome == Change::Missing ? Change::Missing : Change::Failed;
    }
    // Compares the stamp of the open file, not of the path, before anything is made. A default
    // `expected` matches nothing and ends here.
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
    passStep("copy:flushed");
    if (const auto published = steps.publishTemporary(); published != Change::Done) {
        steps.discardTemporary();
        return published == Change::Exists ? Change::Exists : Change::Failed;
    }
    passStep("copy:published");
    // The source goes only once its copy would outlive a power cut.
    if (!steps.flushDestinationFolder()) {
        steps.unpublish();
        return Change::Failed;
    }
    passStep("copy:folderFlushed");
    const auto removed = steps.removeSource(expected);
    if (removed != Change::Done) {
        steps.unpublish();
        // Exists tells the caller that the destination was taken, so from this step it becomes
        // Failed; Missing and Changed pass through.
        return removed == Change::Exists ? Change::Failed : removed;
    }
    passStep("copy:sourceRemoved");
    return Change::Done;
}

bool replaceThroughTemporary(ReplaceSteps& steps) {
    if (!steps.createTemporary()) {
        return false;
    }
    // The name moves to the new content only once that content would outlive a power cut.
    if (!steps.fillTemporary() || !steps.flushTemporary()) {
        steps.discardTemporary();
        return false;
    }
    passStep("replace:flushed");
    if (!steps.replaceWithTemporary()) {
        steps.discardTemporary();
        return false;
    }
    passStep("replace:renamed");
    return steps.flushFolder();
}

} // namespace trelin::platform
