; The Windows installer, trelin-setup.exe, built on Linux with makensis:
;
;     makensis -DVERSION=1.0.0 -DPROGRAM_DIR=<folder of trelin.exe> -DOUTFILE=<setup.exe> trelin.nsi
;
; It installs the program folder (trelin.exe, trelin-scan.exe, Trelin.db, trelin.pub,
; FileRecover.bat) under Program Files, a Start-menu folder with the program and the
; uninstaller, the entry of "Apps & features", and "Pindai dengan Trelin Antivirus" in Explorer's
; menu of folders and drives. The uninstaller removes exactly those; the quarantine folder C:\Karantina
; holds the user's files and stays. /S installs and uninstalls without a window.

; A 64-bit installer for the 64-bit program: it writes the 64-bit registry and Program Files.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!ifndef VERSION
    !error "Give the version: -DVERSION=..."
!endif
!ifndef PROGRAM_DIR
    !error "Give the folder of the built program: -DPROGRAM_DIR=..."
!endif
!ifndef OUTFILE
    !define OUTFILE "trelin-setup.exe"
!endif

!define PRODUCT "Trelin Antivirus"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TrelinAntivirus"
; Explorer's menu entry, one key under the shell keys of folders and of drives.
!define SCAN_ENTRY "shell\TrelinAntivirus"
!define SCAN_TEXT "Pindai dengan Trelin Antivirus"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\trelin.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Indonesian"

; Shortcuts for every user of the machine, as the program folder is.
Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "${PRODUCT}"
    SetOutPath "$INSTDIR"
    File "${PROGRAM_DIR}\trelin.exe"
    File "${PROGRAM_DIR}\trelin-scan.exe"
    File "${PROGRAM_DIR}\Trelin.db"
    File "${PROGRAM_DIR}\trelin.pub"
    File "${PROGRAM_DIR}\FileRecover.bat"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\trelin.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trelin.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Explorer hands the folder or drive as one quoted argument; trelin.exe takes a drive's
    ; "E:\" back from the quote its backslash escapes.
    WriteRegStr HKCR "Directory\${SCAN_ENTRY}" "" "${SCAN_TEXT}"
    WriteRegStr HKCR "Directory\${SCAN_ENTRY}" "Icon" '"$INSTDIR\trelin.exe",0'
    WriteRegStr HKCR "Directory\${SCAN_ENTRY}\command" "" '"$INSTDIR\trelin.exe" "%1"'
    WriteRegStr HKCR "Drive\${SCAN_ENTRY}" "" "${SCAN_TEXT}"
    WriteRegStr HKCR "Drive\${SCAN_ENTRY}" "Icon" '"$INSTDIR\trelin.exe",0'
    WriteRegStr HKCR "Drive\${SCAN_ENTRY}\command" "" '"$INSTDIR\trelin.exe" "%1"'
SectionEnd

Section "Uninstall"
    ; File by file: whatever else the user put into the folder stays, and so does the folder.
    Delete "$INSTDIR\trelin.exe"
    Delete "$INSTDIR\trelin-scan.exe"
    Delete "$INSTDIR\Trelin.db"
    Delete "$INSTDIR\trelin.pub"
    Delete "$INSTDIR\FileRecover.bat"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKCR "Directory\${SCAN_ENTRY}"
    DeleteRegKey HKCR "Drive\${SCAN_ENTRY}"
SectionEnd
