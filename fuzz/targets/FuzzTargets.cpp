/*
 * Pairs each target's name with its function in one table. The vector is built on the first call
 * and shared by later ones, so references to its entries stay good.
 */
#include "FuzzTargets.h"

namespace trelin::fuzz {

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"archives", archivesTarget},
        {"database", databaseTarget},
        {"digest_store", digestStoreTarget},
        {"hash_lists", hashListsTarget},
        {"hex_to_text", hexToTextTarget},
        {"minisign", minisignTarget},
        {"patterns", patternsTarget},
        {"pattern_stream", patternStreamTarget},
        {"quarantine_records", quarantineRecordsTarget},
        {"scan_records", scanRecordsTarget},
    };
    return all;
}

} // namespace trelin::fuzz
