#pragma once

// The code the fuzzers drive, each with an oracle: a slow, obvious reading of the same input,
// or a property every answer must have. A disagreement throws FuzzFailure; under libFuzzer it
// escapes and ends the run as a crash, and the regression tests in the normal build catch it.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace trelin::fuzz {

class FuzzFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

using Input = std::span<const std::uint8_t>;

// The input is the text of a Trelin.db: its read units against a character-by-character
// reader, and SignatureDatabase over a real file against reading that file line by line, for
// the key of every unit and a few others, with and without a marked checksum, before and after
// the file is rewritten.
void databaseTarget(Input input);

// The input is a list kind (its first byte) and the text of a hash list: the damage
// HashSignatures::add finds against a plain reading of each line, and every line of a sound
// list found by its digest and length.
void hashListsTarget(Input input);

// The input is a text of would-be hexadecimal digits for hexToText.
void hexToTextTarget(Input input);

// The input is a few patterns and a content: PatternSet::firstMatch over the content against a
// plain search for each pattern...
void patternsTarget(Input input);
// ...and PatternSet::occurrencesIn over the same content read in pieces of varying size, some
// reads failing.
void patternStreamTarget(Input input);

// The input is the text of a minisign public key file and of a .minisig file at once:
// readPublicKeys against a plain line-by-line reading (with a base64 decoder of its own), and
// verifyDetached over two contents and a few keys (the seeds' key among them) against the format
// read and checked step by step.
void minisignTarget(Input input);

// The input is the text of a quarantine record file: written back byte for byte, and each record
// read from it the same when read again from the line written for it.
void quarantineRecordsTarget(Input input);

// The input is the text of a scan's record: read without reading past it, every line used or
// skipped, what was read the same when read again from the lines written for it, and no control
// byte in its report as it is.
void scanRecordsTarget(Input input);

// The input is an archive (or anything) in memory: read to its end with small limits, each
// member whole and opened as an inner archive, against the limits as properties (members, bytes,
// buffer room, name length, depth), "no archive" told by the first look alone, and a second
// reading of the same bytes giving the same members and end.
void archivesTarget(Input input);

// The input is a digest store's file: read whole or refused, never in part; a store read holds
// its records in order, each found by its stamp, and written again reads back the same, in one
// form, never longer. Then the same with its checksum made right, to reach the records.
void digestStoreTarget(Input input);

struct Target {
    std::string_view name; // of its folders in fuzz/corpus and fuzz/regressions
    void (*run)(Input);
};
const std::vector<Target>& targets();

} // namespace trelin::fuzz
