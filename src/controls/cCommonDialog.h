#pragma once

#include "controls/UserDialogs.h"

#include <QString>
#include <cstdint>

class QWidget;

namespace trelin::controls {

// Flag bits of the open-file request, as callers pass them in `flags` and get them back.
namespace ofn {
inline constexpr std::int32_t ReadOnly = 0x1;
inline constexpr std::int32_t HideReadOnly = 0x4;
inline constexpr std::int32_t EnableHook = 0x20;
inline constexpr std::int32_t EnableTemplate = 0x40;
inline constexpr std::int32_t AllowMultiSelect = 0x200;
inline constexpr std::int32_t FileMustExist = 0x1000;
} // namespace ofn

// The common dialogs behind functions with plain arguments, so a window needs no dialog
// control of its own. Only the open-file dialog is provided: it is the one the program uses.
// The dialog itself is the UserDialogs one, so tests can answer it.
class cCommonDialog {
public:
    explicit cCommonDialog(UserDialogs& dialogs) : m_dialogs(dialogs) {}

    // What the last dialog call returned: 1 when a file was chosen, 0 when it was cancelled
    // or failed. Set to 0 at the start of every call.
    std::int32_t APIReturn() const { return m_APIReturn; }
    // The extended error of the last call; always 0, as a cancel and a failure both leave it.
    std::int32_t ExtendedError() const { return m_ExtendedError; }

    // The open-file dialog. True when a file was chosen; then:
    //   Filename     the chosen full path (in: the name shown first, relative to InitDir)
    //   FileTitle    the chosen file's name without its folder
    //   ReadOnly     set to true when the read-only flag is in the returned flags; never
    //                set to false. The dialog has no read-only box, so it keeps what came in.
    //   Filter       the entry in use, its description and pattern separated by a NUL
    //                (in: entries and their parts separated by "|" or ":"; an empty part
    //                ends the list). Every "*.*" pattern means every file: a name needs no dot.
    //   FilterIndex  the entry in use, from 1 (in: the entry shown first; one that names no
    //                entry shows the first). The dialog does not report a change of filter,
    //                so the entry shown first is the one in use.
    //   flags        the request's flags: FileMustExist, AllowMultiSelect, ReadOnly and
    //                HideReadOnly from the Booleans, with the caller's flags less the hook and
    //                template bits.
    // FileMustExist refuses an answer that names no existing file, as a cancel. A name chosen
    // without an extension that names no file gets DefaultExt. MultiSelect allows several
    // files, but the dialog gives one: its full path. Owner nullptr means no owner.
    // False when cancelled or refused; then Filename, FileTitle and Filter are "", flags 0 and
    // FilterIndex -1.
    bool VBGetOpenFileName(QString& Filename, QString& FileTitle, bool FileMustExist,
                           bool MultiSelect, bool& ReadOnly, bool HideReadOnly, QString& Filter,
                           std::int32_t& FilterIndex, const QString& InitDir,
                           const QString& DlgTitle, const QString& DefaultExt, QWidget* Owner,
                           std::int32_t& flags);

private:
    UserDialogs& m_dialogs;
    std::int32_t m_APIReturn = 0;
    std::int32_t m_ExtendedError = 0;
};

} // namespace trelin::controls
