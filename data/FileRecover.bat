@echo off
rem FileRecover.bat - Trelin Antivirus: makes visible again what a virus hid on removable drives.
rem
rem It clears the hidden and system attributes of every file and folder on the removable drives
rem (USB sticks, memory cards) that hold a FAT or exFAT file system, and changes nothing else:
rem no content, no name, no other attribute. The folders that Windows keeps hidden for itself at
rem the root of a drive ("System Volume Information", the recycle bins) are left as they are.
rem Only FAT and exFAT: they hold no links, so no folder on the drive can lead the change onto
rem another drive.
rem
rem Trelin Antivirus starts it through the shell, with no arguments; it tells what it did in its
rem console window and waits for a key before the window closes.
rem Exit status: 0 when every drive was handled, 1 when one could not be opened.
setlocal EnableExtensions DisableDelayedExpansion

set drives=0
set failed=0
set "listing=%TEMP%\Trelin-FileRecover-%RANDOM%%RANDOM%.txt"

rem The drive letters, from .NET's own drive list: it names drive types and file systems the
rem same way in every language of Windows.
powershell -NoProfile -NonInteractive -Command "[IO.DriveInfo]::GetDrives() | Where-Object { $_.DriveType -eq 'Removable' -and $_.IsReady -and @('FAT','FAT32','exFAT') -contains $_.DriveFormat } | ForEach-Object { $_.Name.Substring(0, 2) }" >"%listing%" 2>nul
if errorlevel 1 (
    del "%listing%" >nul 2>&1
    echo Daftar drive tidak dapat dibaca: Windows PowerShell tidak tersedia. Tidak ada yang diubah.
    pause
    exit /b 1
)

for /f "usebackq tokens=1 delims=: " %%D in ("%listing%") do call :recover %%D
del "%listing%" >nul 2>&1

echo.
if %drives%==0 if %failed%==0 (
    echo Tidak ada drive FAT yang dapat dilepas, tidak ada yang diubah.
    pause
    exit /b 0
)
echo %drives% drive selesai diperiksa, file/folder yang disembunyikan ditampilkan kembali.
if not %failed%==0 echo %failed% drive gagal dibuka.
pause
if not %failed%==0 exit /b 1
exit /b 0

rem One drive, by its letter alone (the listing gives nothing else).
:recover
set "drive=%~1:"
set /a drives+=1
echo Drive: %drive%
if not exist "%drive%\" (
    echo   Gagal membuka drive ini.
    set /a failed+=1
    goto :eof
)
rem Every entry at the root but the ones Windows keeps for itself; below a folder, everything.
rem "eol" and "delims" are both empty, so no name is cut or skipped.
for /f delims^=^ eol^= %%E in ('dir /b /a "%drive%\" 2^>nul') do (
    if /i not "%%E"=="System Volume Information" if /i not "%%E"=="$RECYCLE.BIN" if /i not "%%E"=="RECYCLER" if /i not "%%E"=="RECYCLED" (
        attrib -h -s "%drive%\%%E" >nul 2>&1
        if exist "%drive%\%%E\*" attrib -h -s /s /d "%drive%\%%E\*" >nul 2>&1
        echo   Ditampilkan: %drive%\%%E
    )
)
goto :eof
