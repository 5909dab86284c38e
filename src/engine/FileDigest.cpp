#include "engine/FileDigest.h"

#include "archives/FirstLook.h"
#include "engine/StorageWait.h"
#include "engine/StoredDigests.h"
#include "signatures/BuiltinTables.h"
#include "signatures/Crc32.h"

#include <algorithm>

namespace trelin::engine {

FileDigester::FileDigester(const signatures::HashSignatures& hashes, StoreUse* store)
    : m_hashes(hashes), m_store(store),
      m_virusPatterns(signatures::patternsOf(signatures::virusSignatures())) {}

FileDigest FileDigester::digest(platform::OpenFolder& folder,
                                platform::FolderListing::Entry entry) {
    // An entry of unknown type is opened as a regular file would be: the open tells what it is,
    // and why it cannot be read.
    if (entry.kind != platform::EntryKind::RegularFile &&
        entry.kind != platform::EntryKind::Unknown) {
        return {}; // never opened
    }
    const std::string name(entry.name);
    // Where files come in runs of empty ones, or the store holds most, one call that tells the
    // stamp does instead of opening, asking and closing; any other file is opened.
    if (m_lastWasEmpty || (m_store != nullptr && m_store->lookingUp())) {
        if (auto known = withoutReading(folder, name)) {
            m_lastWasEmpty = known->length == 0;
            return std::move(*known);
        }
    }
    FileDigest digest = digestOpened(folder, name);
    m_lastWasEmpty = digest.length == 0;
    if (m_store != nullptr && m_store->keeping() && trusted(folder, digest.stamp.device)) {
        m_store->keep(digest);
    }
    return digest;
}

bool FileDigester::trusted(platform::OpenFolder& folder, std::uint64_t device) {
    // Files come a device at a time: the last answer is this digester's own, without a lock.
    if (m_trustScan == m_store->scan() && m_trustDevice == device) {
        return m_trustsDevice;
    }
    const auto known = m_store->trusts(device);
    if (known) {
        m_trustScan = m_store->scan();
        m_trustDevice = device;
        m_trustsDevice = *known;
        return *known;
    }
    // The folder's file system is the file's when their devices are the same (a file mounted
    // over an entry is not, and is left untrusted): one look at a folder a device.
    const auto identity = folder.identity();
    if (!identity || identity->device != device) {
        return false;
    }
    const bool trusts = folder.keepsTrustedIdentities();
    m_store->noteTrust(device, trusts);
    m_trustScan = m_store->scan();
    m_trustDevice = device;
    m_trustsDevice = trusts;
    return trusts;
}

std::optional<FileDigest> FileDigester::withoutReading(platform::OpenFolder& folder,
                                                       const std::string& name) {
    // A tree whose stamps are still on disk wants many stats in flight, as a cold read does.
    std::optional<platform::PathInfo> info;
    const bool waited = tookAtLeast(SlowMetadataAnswer, [&] { info = folder.pathInfo(name); });
    if (!info || info->kind != platform::EntryKind::RegularFile) {
        return std::nullopt; // opening it tells what it is
    }
    std::optional<FileDigest> known;
    if (info->length == 0) {
        known = emptyFile(name, info->stamp);
    } else if (m_store != nullptr && m_store->lookingUp() && trusted(folder, info->stamp.device)) {
        known = m_store->find(info->stamp, name, m_hashes);
    }
    if (known) {
        known->waitedForStorage = waited;
    }
    return known;
}

FileDigest FileDigester::emptyFile(std::string_view name, const platform::FileStamp& stamp) const {
    // Nothing to read: no pattern is in it and an empty file has no checksum.
    FileDigest digest;
    digest.length = 0;
    digest.stamp = stamp;
    digest.plan = planFor(name, 0, m_hashes);
    digest.readable = true;
    return digest;
}

FileDigest FileDigester::digestOpened(platform::OpenFolder& folder, const std::string& name) {
    FileDigest digest;
    auto file = folder.openRegularFile(name);
    if (!file) {
        const auto failure = platform::lastReadFailure();
        if (failure.kind == platform::ReadFailure::Kind::Gone) {
            return digest;
        }
        const auto info = folder.pathInfo(name);
        if (!info) {
            digest.failure = failure; // not even its length can be had: a detector may want it
        } else if (info->kind == platform::EntryKind::RegularFile && info->length == 0) {
            return emptyFile(name, info->stamp); // nothing in it to read
        } else if (info->kind == platform::EntryKind::RegularFile) {
            // There, but not readable: it was examined only if no detector wanted it.
            digest.length = info->length;
            digest.stamp = info->stamp;
            digest.plan = planFor(name, info->length, m_hashes);
            if (digest.plan.any()) {
                digest.failure = failure;
            }
        }
        return digest;
    }
    const std::uint64_t length = file->length();
    platform::FileStamp stamp;
    if (const auto opened = file->stamp()) {
        stamp = *opened;
    } else if (const auto info = folder.pathInfo(name)) {
        stamp = info->stamp;
    }
    if (length == 0) {
        return emptyFile(name, stamp);
    }
    digest.length = length;
    digest.stamp = stamp;
    digest.plan = planFor(name, length, m_hashes);
    if (!digest.plan.any()) {
        lookInside(*file, digest); // only its first bytes, unless it is an archive
        return digest;
    }
    if (length >= LargeFileLimit) {
        digestInPieces(*file, digest); // only digests want it: never held whole
        if (digest.readable) {
            lookInside(*file, digest);
        }
        return digest;
    }
    digest.readable = platform::readToEnd(*file, m_content);
    digest.waitedForStorage = file->waitedForStorage();
    if (!digest.readable) {
        digest.failure = platform::lastReadFailure();
        return digest;
    }
    file.reset();
    const auto content = m_content.bytes();
    digestContent(content, digest);
    lookInside(content, digest);
    return digest;
}

void FileDigester::digestContent(std::span<const std::byte> content, FileDigest& digest) {
    if (digest.plan.searchPatterns) {
        digest.virusRow = m_virusPatterns.firstMatch(content);
    }
    if ((digest.plan.checksum || digest.virusRow) && !content.empty()) {
        digest.crc = signatures::crc32(content);
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (digest.plan.digests.has(kind)) {
            digest.digests[static_cast<std::size_t>(kind)] = platform::digestOf(kind, content);
            ++m_digestsTaken;
        }
    }
}

namespace {

// Keeps the first stop: the archive as a whole was not examined from there on.
void noteStop(ArchiveDigest& into, const std::vector<std::string>& names,
              archives::ArchiveOutcome outcome) {
    if (!into.stop) {
        into.stop = ArchiveStop{names, std::move(outcome)};
    }
}

// Whether the first bytes of content are those of an archive the reader knows.
bool looksLikeArchive(std::span<const std::byte> content) {
    return archives::firstLook(content.first(std::min(content.size(), archives::FirstLookBytes))) !=
           archives::ArchiveKind::None;
}

} // namespace

void FileDigester::lookInside(std::span<const std::byte> content, FileDigest& digest) {
    if (!looksLikeArchive(content)) {
        return; // a plain file: a few comparisons
    }
    digest.archive = examined(archives::ArchiveReader::open(content));
}

void FileDigester::lookInside(platform::InputFile& file, FileDigest& digest) {
    auto opening = archives::ArchiveReader::open(file);
    if (opening.outcome.end == archives::ArchiveEnd::NotAnArchive) {
        return;
    }
    if (opening.outcome.end == archives::ArchiveEnd::Unreadable && !opening.reader) {
        // Its first bytes could not be read: whether it holds anything was never seen.
        digest.failure = platform::lastReadFailure();
        return;
    }
    digest.archive = examined(std::move(opening));
}

std::shared_ptr<const ArchiveDigest>
FileDigester::examined(archives::ArchiveReader::Opening opening) {
    auto found = std::make_shared<ArchiveDigest>();
    if (opening.reader) {
        std::vector<std::string> names;
        examineArchive(*opening.reader, names, *found);
    } else {
        found->stop = ArchiveStop{{}, opening.outcome}; // an archive that could not be started
    }
    return found;
}

void FileDigester::examineArchive(archives::ArchiveReader& reader, std::vector<std::string>& names,
                                  ArchiveDigest& into) {
    // Each level reads into a buffer of its own: an archive inside is read from the bytes of
    // the member above it, which must stay as they are meanwhile. A buffer keeps its bytes
    // where they are when the vector grows.
    const std::size_t level = names.size();
    if (m_members.size() <= level) {
        m_members.resize(level + 1);
    }
    while (const auto member = reader.next()) {
        if (!member->regularFile) {
            continue;
        }
        const auto content = reader.readContent(m_members[level]);
        if (content == archives::MemberContent::Stopped) {
            break; // the outcome says why
        }
        ++into.examined;
        names.push_back(member->name);
        if (content == archives::MemberContent::TooLarge) {
            // Larger than a member is ever held. Only a hash signature of its length would look
            // at such bytes, as at a file of the tree that large: then it was not examined.
            if (member->size && !m_hashes.signatureKindsFor(*member->size).empty()) {
                archives::ArchiveOutcome limit;
                limit.end = archives::ArchiveEnd::LimitReached;
                limit.limit = archives::ArchiveLimit::MemberBytes;
                noteStop(into, names, std::move(limit));
            }
            names.pop_back();
            continue;
        }
        const auto bytes = m_members[level].bytes();
        if (!bytes.empty()) {
            MemberDigest found{names, {}};
            found.digest.length = bytes.size();
            found.digest.readable = true;
            found.digest.plan = planFor(member->name, bytes.size(), m_hashes);
            if (found.digest.plan.any()) {
                digestContent(bytes, found.digest);
                into.members.push_back(std::move(found));
            }
            if (looksLikeArchive(bytes)) {
                auto inner = reader.openInner(bytes);
                if (inner.reader) {
                    examineArchive(*inner.reader, names, into);
                } else if (inner.outcome.end != archives::ArchiveEnd::NotAnArchive) {
                    noteStop(into, names, inner.outcome);
                }
            }
        }
        names.pop_back();
    }
    if (reader.outcome().stopped()) {
        noteStop(into, names, reader.outcome());
    }
}

void FileDigester::digestInPieces(platform::InputFile& file, FileDigest& digest) {
    for (const auto kind : platform::AllDigestKinds) {
        auto& hasher = m_hashers[static_cast<std::size_t>(kind)];
        if (digest.plan.digests.has(kind) && !hasher) {
            hasher = platform::makeHasher(kind);
        }
    }
    digest.readable = platform::readInPieces(file, [&](std::span<const std::byte> piece) {
        for (const auto kind : platform::AllDigestKinds) {
            if (digest.plan.digests.has(kind)) {
                m_hashers[static_cast<std::size_t>(kind)]->add(piece);
            }
        }
    });
    if (!digest.readable) {
        digest.failure = platform::lastReadFailure();
    }
    digest.waitedForStorage = file.waitedForStorage();
    // A hasher is finished either way, so the next file starts afresh.
    for (const auto kind : platform::AllDigestKinds) {
        if (digest.plan.digests.has(kind)) {
            digest.digests[static_cast<std::size_t>(kind)] =
                m_hashers[static_cast<std::size_t>(kind)]->finish();
            ++m_digestsTaken;
        }
    }
    if (!digest.readable) {
        digest.digests = {};
    }
}

} // namespace trelin::engine
