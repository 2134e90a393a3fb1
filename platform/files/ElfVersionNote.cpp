/*
 * Reads the version stamp from an ELF file. It checks the identification bytes (magic, 32- or
 * 64-bit class, byte order), takes the byte order into ElfReader, and reads the section header
 * table's place, entry size and count from the file header. It then walks the section headers and,
 * for each note section within a size cap, reads it whole and searches its note records for the
 * stamp's owner, type and descriptor size. setBigEndian must run before any word() call.
 */
#include "platform/files/ElfVersionNote.h"

#include <QFile>
#include <elf.h>

namespace {

// sizeof counts the terminating NUL, so a note's name size must equal it exactly.
constexpr char kOwner[] = "Quillet"; // with its NUL: 8 bytes
constexpr quint32 kNoteType = 1;
// Note sections larger than this are skipped rather than read into memory.
constexpr qint64 kMaxNoteSection = 1 << 20;

// Reads fixed-size fields in the file's own byte order, within bounds.
class ElfReader {
public:
    explicit ElfReader(QFile& file) : file_(file) {}

    // False on a negative offset, a failed seek or a short read.
    bool read(qint64 offset, void* out, qint64 size) {
        return offset >= 0 && file_.seek(offset) &&
               file_.read(static_cast<char*>(out), size) == size;
    }
    QByteArray readBlock(qint64 offset, qint64 size) {
        if (offset < 0 || size < 0 || size > kMaxNoteSection || !file_.seek(offset)) return {};
        QByteArray data = file_.read(size);
        return data.size() == size ? data : QByteArray();
    }
    void setBigEndian(bool big) { big_ = big; }
    // Example: bytes 01 02 with bytes = 2 give 0x0201 little-endian and 0x0102 big-endian.
    quint64 word(const uchar* p, int bytes) const {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i) {
            const int shift = big_ ? (bytes - 1 - i) * 8 : i * 8;
            v |= quint64(p[i]) << shift;
        }
        return v;
    }

private:
    QFile& file_;
    bool big_ = false;
};

std::optional<VersionNumbers> FindInNotes(const QByteArray& notes, const ElfReader& reader) {
    const auto* p = reinterpret_cast<const uchar*>(notes.constData());
    const qsizetype size = notes.size();
    // Name and descriptor are each padded to 4 bytes: a size of 5 takes 8.
    const auto align4 = [](quint64 n) { return (n + 3) & ~quint64(3); };
    qsizetype at = 0;
    while (size - at >= 12) {
        const quint64 nameSize = reader.word(p + at, 4);
        const quint64 descSize = reader.word(p + at + 4, 4);
        const quint64 type = reader.word(p + at + 8, 4);
        const quint64 nameAt = at + 12;
        const quint64 descAt = nameAt + align4(nameSize);
        const quint64 next = descAt + align4(descSize);
        // Each size is checked against the section before the sum, so next cannot wrap; a record
        // running past the section ends the search.
        if (nameSize > quint64(size) || descSize > quint64(size) || next > quint64(size)) break;
        if (type == kNoteType && nameSize == sizeof kOwner && descSize == 8 &&
            std::memcmp(p + nameAt, kOwner, sizeof kOwner) == 0) {
            VersionNumbers v{};
            for (int i = 0; i < 4; ++i)
                v[i] = quint16(reader.word(p + descAt + 2 * i, 2));
            return v;
        }
        at = qsizetype(next);
    }
    return std::nullopt;
}

} // namespace

std::optional<VersionNumbers> ReadVersionNote(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    ElfReader reader(file);

    uchar ident[EI_NIDENT];
    if (!reader.read(0, ident, EI_NIDENT) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    const bool is64 = ident[EI_CLASS] == ELFCLASS64;
    if (!is64 && ident[EI_CLASS] != ELFCLASS32) return std::nullopt;
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB) return std::nullopt;
    reader.setBigEndian(ident[EI_DATA] == ELFDATA2MSB);

    // Section header table: offset, entry size and count sit at fixed places.
    uchar header[sizeof(Elf64_Ehdr)];
    const qint64 headerSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (!reader.read(0, header, headerSize)) return std::nullopt;
    // These are the ELF header's e_shoff, e_shentsize and e_shnum, at their standard offsets for
    // each class.
    const quint64 shoff = is64 ? reader.word(header + 0x28, 8) : reader.word(header + 0x20, 4);
    const quint64 shentsize = reader.word(header + (is64 ? 0x3A : 0x2E), 2);
    const quint64 shnum = reader.word(header + (is64 ? 0x3C : 0x30), 2);
    const quint64 minEntry = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // An offset of 0 means there is no section table, and an entry smaller than the header struct
    // would make the fields below run past it.
    if (shoff == 0 || shentsize < minEntry || shoff > quint64(file.size())) return std::nullopt;

    for (quint64 i = 0; i < shnum; ++i) {
        uchar sh[sizeof(Elf64_Shdr)];
        // shentsize is the stride; only the first minEntry bytes of each entry are read. A failed
        // read ends the search with nothing.
        if (!reader.read(qint64(shoff + i * shentsize), sh, qint64(minEntry))) return std::nullopt;
        // sh_type sits at offset 4 in both classes.
        if (reader.word(sh + 4, 4) != SHT_NOTE) continue;
        const quint64 offset = is64 ? reader.word(sh + 0x18, 8) : reader.word(sh + 0x10, 4);
        const quint64 size = is64 ? reader.word(sh + 0x20, 8) : reader.word(sh + 0x14, 4);
        if (size > quint64(kMaxNoteSection) || offset > quint64(file.size())) continue;
        const QByteArray notes = reader.readBlock(qint64(offset), qint64(size));
        // The first matching note in section order is returned.
        if (auto found = FindInNotes(notes, reader)) return found;
    }
    return std::nullopt;
}
