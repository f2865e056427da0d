; QIRO for PC VR: the per-user installer (NSIS 3, 64-bit Unicode stub).
; Built by cmake/Package.cmake:
;   makensis -DVERSION=x.y.z -DSTAGE=<staged files> -DOUTFILE=<setup.exe> qiro.nsi
;
; Switches: /S silent, /D=<folder> (last, unquoted), /KIT=<qiroRuntime.dll>
; (relative to the folder the installer was started in).
; Exit statuses (also in the README); in every failure case nothing is left
; changed: files it wrote are taken back and the path registry is as before.
!define EXIT_KIT 10            ; the kit library named is missing or unusable
!define EXIT_REGISTRY_READ 11  ; the path registry cannot be read or parsed
!define EXIT_REGISTRY_WRITE 12 ; the path registry cannot be written (held by another program)
!define EXIT_FILE 13           ; a file cannot be written or removed (in use)
!define EXIT_OTHER_FOLDER 14   ; QIRO is installed in another folder already
!define EXIT_DAMAGED 15        ; the installation is damaged: waymark.exe missing or cannot start
!define EXIT_BUSY 16           ; another QIRO installer or uninstaller is running
!define EXIT_FOLDER 17         ; the install folder named cannot be one (root, drive, relative, file, too long)
!define EXIT_FOLDER_WRITE 18   ; the install folder cannot be created or written

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE"
!endif

Unicode true
Target amd64-unicode
; A signed release (scripts/make-package.sh defines SIGN as scripts/sign.sh):
; the uninstaller the installer writes is signed as it is made, the
; installer once it is written.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif
SetCompressor /SOLID lzma
; Per user: the path registry belongs to the user, so the install must run
; as the user, never elevated.
RequestExecutionLevel user
ManifestSupportedOS {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}

!define PRODUCT "QIRO for PC VR"
!define PUBLISHER "QIRO project"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QIRO"
!define BIN "qiro\bin\win64"
!define RUNTIME "${BIN}\qiroRuntime.dll"
!define REGISTRY_FILE "$LOCALAPPDATA\ambryx\ambryxpaths.vrpath"
!define MENU "$SMPROGRAMS\QIRO"
!define CHECK_LINK "Check the QIRO installation.lnk"
; A console that runs the check and stays open until a key is pressed.
!define CHECK_ARGS '/c ""$INSTDIR\qiro_sim.exe" --check & pause"'
!define REPORT_LINK "Make a QIRO report.lnk"
; A console that makes the report on the user's desktop, says where it is,
; opens the folder with the file chosen and stays open until a key is
; pressed. The report is a file only: nothing is sent anywhere.
!define REPORT_FILE "$DESKTOP\QIRO report.zip"
!define REPORT_ARGS '/c ""$INSTDIR\qiro_sim.exe" --report "${REPORT_FILE}" & explorer /select,"${REPORT_FILE}" & pause"'
; Held by every running installer and uninstaller of this user's session, so
; that two of them never work on one installation (or two) at once.
!define CLAIM "Local\QIRO for PC VR setup"
; The longest name the installer writes below the install folder: with it
; every full name stays within Windows' 259 characters (MAX_PATH), which the
; VR runtime's loader and waymark need.
!define LONGEST_FILE "qiro\resources\input\controller_profile.json"
; waymark's exit statuses (README, "waymark") for a registry that needs
; repair and for one that another program holds.
!define WAYMARK_NEEDS_REPAIR -3
!define WAYMARK_HELD -4

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\QIRO"
; An update goes where the installed version is.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup (per user)"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include WordFunc.nsh
!include nsDialogs.nsh
!include MUI2.nsh

Var KitFile      ; the kit's qiroRuntime.dll named by the user (a full path), or ""
Var KitState     ; kit (copy $KitFile) | keep (the kit library installed earlier) | standin
Var KitProblem   ; why $KitFile cannot be used, or ""
Var KitCompanions ; the DLLs $KitFile needs from its folder: "a.dll|b.dll", or ""
Var OldKitFiles  ; the kit's DLLs installed earlier beside qiroRuntime.dll (recorded list)
Var NewKitFiles  ; the list recorded by this run
Var KitField
Var Failure      ; exit status of a failure, 0 while all goes well
Var FailedFile
Var Registered   ; the exact text given to adddriver
Var RegistrySaid ; what waymark said when it could not write the registry for a cause of its own, or ""
Var MadeFolder   ; the topmost folder of $INSTDIR that this run created, or ""
Var OwnEntry     ; uninstaller: 1 when the Add/Remove entry is this folder's

!define MUI_ABORTWARNING
!define MUI_DIRECTORYPAGE_TEXT_TOP "QIRO is installed for your user account only; no administrator rights are needed."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom KitPageShow KitPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "QIRO is installed"
!define MUI_FINISHPAGE_TEXT "The VR runtime loads the QIRO driver the next time it starts.$\r$\n$\r$\nStart menu > QIRO > Check the QIRO installation checks the installation at any time (with the kit's library, start the kit's tracking service first). The README is there too."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Check the QIRO installation now"
!define MUI_FINISHPAGE_RUN_FUNCTION RunCheck
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Each item of a list "a|b|c": $R1 = the first, $R0 = the rest ("" after
; the last). Uses $R2 and $R3.
!macro NEXT_ITEM_FUNCTION UN
Function ${UN}NextItem
  StrCpy $R2 0
  ${Do}
    StrCpy $R3 $R0 1 $R2
    ${If} $R3 == ""
      StrCpy $R1 $R0
      StrCpy $R0 ""
      Return
    ${EndIf}
    ${If} $R3 == "|"
      StrCpy $R1 $R0 $R2
      IntOp $R2 $R2 + 1
      StrCpy $R0 $R0 "" $R2
      Return
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro NEXT_ITEM_FUNCTION ""
!insertmacro NEXT_ITEM_FUNCTION "un."

; OP for each DLL of a list beside the driver.
!macro ForEachKitFile UN LIST OP
  StrCpy $R0 "${LIST}"
  ${DoWhile} $R0 != ""
    Call ${UN}NextItem
    !insertmacro ${OP} "${BIN}\$R1"
  ${Loop}
!macroend

; Every file but the runtime library and the uninstaller, in the order
; written (the driver last: it is the file most likely to be in use).
!macro QIRO_FILES OP
  !insertmacro ${OP} "waymark.exe"
  !insertmacro ${OP} "qiro_sim.exe"
  !insertmacro ${OP} "README.txt"
  !insertmacro ${OP} "qiro\resources\input\controller_profile.json"
  !insertmacro ${OP} "${BIN}\driver_qiro.dll"
!macroend

; --- rollback: existing files are copied aside before anything is written ---
!macro Backup REL
  ${If} $Failure == 0
  ${AndIf} ${FileExists} "$INSTDIR\${REL}"
    System::Call 'kernel32::CopyFileW(w "$INSTDIR\${REL}", w "$PLUGINSDIR\backup\${REL}", i 0) i .r0'
    ${If} $0 == 0
      StrCpy $Failure ${EXIT_FILE}
      StrCpy $FailedFile "$INSTDIR\${REL}"
    ${EndIf}
  ${EndIf}
!macroend
!macro Put REL
  ${If} $Failure == 0
    ClearErrors
    File "/oname=$INSTDIR\${REL}" "${STAGE}/${REL}"
    ${If} ${Errors}
      StrCpy $Failure ${EXIT_FILE}
      StrCpy $FailedFile "$INSTDIR\${REL}"
    ${EndIf}
  ${EndIf}
!macroend
; Puts back what was there before: the backup, or no file.
!macro Restore REL
  ${If} "$FailedFile" != "$INSTDIR\${REL}"
    ${If} ${FileExists} "$PLUGINSDIR\backup\${REL}"
      System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\backup\${REL}", w "$INSTDIR\${REL}", i 0) i'
    ${Else}
      Delete "$INSTDIR\${REL}"
    ${EndIf}
  ${EndIf}
!macroend
; For the uninstaller: a file it cannot open for writing is in use.
!macro CheckFree REL
  ${If} $Failure == 0
  ${AndIf} ${FileExists} "$INSTDIR\${REL}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${REL}" a
    ${If} ${Errors}
      StrCpy $Failure ${EXIT_FILE}
      StrCpy $FailedFile "$INSTDIR\${REL}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend
!macro Remove REL
  Delete "$INSTDIR\${REL}"
!macroend
; For the installer: a kit DLL installed earlier that this run replaces.
!macro Withdraw REL
  ${If} $Failure == 0
  ${AndIf} ${FileExists} "$INSTDIR\${REL}"
    ClearErrors
    Delete "$INSTDIR\${REL}"
    ${If} ${Errors}
      StrCpy $Failure ${EXIT_FILE}
      StrCpy $FailedFile "$INSTDIR\${REL}"
    ${EndIf}
  ${EndIf}
!macroend
; Copies the kit's DLL of that name from the kit's folder ($R4).
!macro PutKitFile REL
  ${If} $Failure == 0
    System::Call 'kernel32::CopyFileW(w "$R4\$R1", w "$INSTDIR\${REL}", i 0) i .r0'
    ${If} $0 == 0
      StrCpy $Failure ${EXIT_FILE}
      StrCpy $FailedFile "$INSTDIR\${REL}"
    ${EndIf}
  ${EndIf}
!macroend

; Sets $Failure to why waymark could not edit the path registry, from its
; exit status ($0; "error" when it did not start): waymark.exe missing or
; unable to start (a damaged installation); -3, a registry to repair (not
; JSON, an entry that is not UTF-8, unreadable); -4, a registry that
; another program holds; anything else, a registry that cannot be written
; for a cause that waymark's own message ($1) names.
!macro REGISTRY_FAILURE_FUNCTION UN
Function ${UN}RegistryFailure
  StrCpy $RegistrySaid ""
  ${If} $0 == "error"
  ${OrIfNot} ${FileExists} "$INSTDIR\waymark.exe"
    StrCpy $Failure ${EXIT_DAMAGED}
  ${ElseIf} $0 == ${WAYMARK_NEEDS_REPAIR}
    StrCpy $Failure ${EXIT_REGISTRY_READ}
  ${Else}
    StrCpy $Failure ${EXIT_REGISTRY_WRITE}
    ${If} $0 != ${WAYMARK_HELD}
      StrCpy $RegistrySaid $1
    ${EndIf}
  ${EndIf}
FunctionEnd

; Shows the failure's message (not when silent), sets the exit status and
; ends the run. $0: the message.
Function ${UN}Fail
  MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
  SetErrorLevel $Failure
  Abort "$0"
FunctionEnd

; Takes the claim that every installer and uninstaller holds while it runs
; (until its process ends, also when it crashes); when another run holds it,
; ends this one at once, having changed nothing.
Function ${UN}Claim
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${CLAIM}") p .r0 ?e'
  Pop $1
  ${If} $1 == 183  ; ERROR_ALREADY_EXISTS
    StrCpy $Failure ${EXIT_BUSY}
    StrCpy $0 "Another QIRO installer or uninstaller is running. Wait until it has finished, then run this again. Nothing was changed."
    Call ${UN}Fail
  ${EndIf}
FunctionEnd

Function ${UN}RegistryMessage
  ${If} $Failure == ${EXIT_DAMAGED}
    StrCpy $0 "The QIRO installation in $INSTDIR is damaged: $INSTDIR\waymark.exe is missing or cannot be started (a virus scanner may have put it in quarantine). Reinstall: run the QIRO installer again into the same folder, then run this again. The path registry was left unchanged."
  ${ElseIf} $Failure == ${EXIT_REGISTRY_READ}
    StrCpy $0 "The VR runtime's path registry cannot be read: ${REGISTRY_FILE} is not valid JSON or cannot be opened. It was left unchanged. Repair the file (or start the VR runtime once), then run this again."
  ${ElseIf} $RegistrySaid != ""
    StrCpy $0 "The VR runtime's path registry ${REGISTRY_FILE} cannot be written. waymark says: $RegistrySaid"
  ${Else}
    StrCpy $0 "The VR runtime's path registry ${REGISTRY_FILE} cannot be written: another program holds it open. Close the VR runtime and its tools, then run this again. The file was left unchanged."
  ${EndIf}
FunctionEnd
!macroend
!insertmacro REGISTRY_FAILURE_FUNCTION ""
!insertmacro REGISTRY_FAILURE_FUNCTION "un."

; The full path of $0 as named from the folder the installer was started
; in (kept in $StartFolder before anything changes the current folder).
Var StartFolder
Function FullPath
  ${If} $0 == ""
    Return
  ${EndIf}
  StrCpy $1 $0 2
  StrCpy $2 $0 1
  ${If} $1 != "\\"
  ${AndIf} $2 != "\"
  ${AndIf} $2 != "/"
    StrCpy $2 $0 1 1
    ${If} $2 != ":"
      StrCpy $0 "$StartFolder\$0"
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
  ${If} $2 > 0
    StrCpy $0 $1
  ${EndIf}
FunctionEnd

; $1 = why the folder $0 cannot be the install folder, or "": it must be a
; full path below a drive's (or a share's) root, on a drive that exists, not
; a file, and short enough for the longest file the installer writes there.
Function FolderProblem
  StrCpy $1 ""
  ; Without the trailing backslashes, which name the same folder.
  StrCpy $5 $0
  ${Do}
    StrCpy $2 $5 1 -1
    ${If} $2 != "\"
      ${ExitDo}
    ${EndIf}
    StrCpy $5 $5 -1
  ${Loop}
  StrCpy $2 $0 2
  StrCpy $3 $0 2 1
  ${If} $2 == "\\"
    ; \\server\share\folder: a share's root is "\\server\share".
    StrCpy $4 0  ; backslashes after the leading two
    StrCpy $6 2
    ${Do}
      StrCpy $2 $5 1 $6
      ${If} $2 == ""
        ${ExitDo}
      ${ElseIf} $2 == "\"
        IntOp $4 $4 + 1
      ${EndIf}
      IntOp $6 $6 + 1
    ${Loop}
    ${If} $4 < 2
      StrCpy $1 "$0 is the root of a network share: name a folder in it"
      Return
    ${EndIf}
  ${ElseIf} $3 == ":\"
    StrCpy $2 $0 1
    ${If} $5 == "$2:"
      StrCpy $1 "$0 is the root folder of drive $2: name a folder on it, like $2:\QIRO"
      Return
    ${EndIf}
    System::Call 'kernel32::GetFileAttributesW(w "$2:\") i .r4'
    ${If} $4 == -1
      StrCpy $1 "$0 is on drive $2:, which does not exist"
      Return
    ${EndIf}
  ${Else}
    StrCpy $1 "$0 is not a full path: name the folder with its drive, like C:\QIRO"
    Return
  ${EndIf}
  System::Call 'kernel32::GetFileAttributesW(w r5) i .r4'
  ${If} $4 != -1
    IntOp $4 $4 & 0x10  ; FILE_ATTRIBUTE_DIRECTORY
    ${If} $4 == 0
      StrCpy $1 "$0 is a file, not a folder"
      Return
    ${EndIf}
  ${EndIf}
  StrLen $2 $5
  StrLen $3 "${LONGEST_FILE}"
  IntOp $3 258 - $3  ; 259 characters at most, with the backslash between
  ${If} $2 > $3
    StrCpy $1 "$0 is too long, $2 characters: the files installed in it need a folder name of at most $3"
  ${EndIf}
FunctionEnd

; $2 = where the text $1 last occurs in $0 (case matters), -1 if nowhere.
Function FindLast
  StrLen $3 $1
  StrLen $2 $0
  IntOp $2 $2 - $3
  ${DoWhile} $2 >= 0
    StrCpy $4 $0 $3 $2
    ${If} $4 S== $1
      Return
    ${EndIf}
    IntOp $2 $2 - 1
  ${Loop}
  StrCpy $2 -1
FunctionEnd

; The folder named with /D= as written, checked: NSIS itself passes over a
; /D= it cannot use (and a quoted one) and installs into the default folder
; instead, which is not what the user asked for. NSIS reads /D= only as the
; last switch and cuts it off $CMDLINE, so it is read from the process's
; command line.
Function CheckFolderSwitch
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrCpy $1 ' "/D='
  Call FindLast
  ${If} $2 >= 0
    StrCpy $1 "/D= is quoted: write /D=<folder> last and without quotes, even when the folder's name has spaces"
  ${Else}
    StrCpy $1 " /D="
    Call FindLast
    ${If} $2 < 0
      Return
    ${EndIf}
    IntOp $2 $2 + 4
    StrCpy $0 $0 "" $2
    Call FolderProblem
    ; Anything else that NSIS passed over.
    ${If} $1 == ""
    ${AndIf} $INSTDIR != $5
      StrCpy $1 "$0 cannot be used"
    ${EndIf}
  ${EndIf}
  ${If} $1 != ""
    StrCpy $Failure ${EXIT_FOLDER}
    StrCpy $0 "The install folder cannot be used: $1. Choose another folder. Nothing was installed."
    Call Fail
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $Failure 0
  Call Claim
  Call CheckFolderSwitch
  System::Call 'kernel32::GetCurrentDirectoryW(i ${NSIS_MAX_STRLEN}, w .r0) i'
  StrCpy $StartFolder $0
  InitPluginsDir
  ; qiro_sim checks a kit library without loading it into this process.
  SetOutPath "$PLUGINSDIR"
  File "${STAGE}/qiro_sim.exe"
  ; Out of it again: a folder that is the current one cannot be removed,
  ; and $PLUGINSDIR goes when the installer ends.
  SetOutPath "$StartFolder"
  ${GetParameters} $0
  ; "/KIT=C:\a b\x.dll" (the whole switch quoted, as cmd users and wine
  ; write it) becomes /KIT="C:\a b\x.dll", the form GetOptions reads.
  ${WordReplace} $0 '"/KIT=' '/KIT="' "+" $0
  ClearErrors
  ${GetOptions} $0 "/KIT=" $KitFile
  ${If} ${Errors}
    StrCpy $KitFile ""
  ${EndIf}
  StrCpy $0 $KitFile
  Call FullPath
  StrCpy $KitFile $0
  ; The kit's DLLs installed earlier, by the list the installer recorded.
  ReadRegStr $OldKitFiles HKCU "${UNINST_KEY}" "KitFiles"
FunctionEnd


!macro COMPANION_LIST_FUNCTION UN
; The lines of qiro_sim --check-runtime's output ($1) after the first, as a
; list "a.dll|b.dll" in $KitCompanions.
Function ${UN}CompanionList
  StrCpy $KitCompanions ""
  StrCpy $R0 0   ; position
  StrCpy $R1 0   ; line number
  StrCpy $R2 ""  ; the line so far
  ${Do}
    StrCpy $R3 $1 1 $R0
    ${If} $R3 == ""
    ${OrIf} $R3 == "$\n"
      ${If} $R1 > 0
      ${AndIf} $R2 != ""
        ${If} $KitCompanions != ""
          StrCpy $KitCompanions "$KitCompanions|"
        ${EndIf}
        StrCpy $KitCompanions "$KitCompanions$R2"
      ${EndIf}
      ${If} $R3 == ""
        Return
      ${EndIf}
      IntOp $R1 $R1 + 1
      StrCpy $R2 ""
    ${ElseIf} $R3 != "$\r"
      StrCpy $R2 "$R2$R3"
    ${EndIf}
    IntOp $R0 $R0 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro COMPANION_LIST_FUNCTION ""
!insertmacro COMPANION_LIST_FUNCTION "un."

Function RunCheck
  Exec '"$SYSDIR\cmd.exe" ${CHECK_ARGS}'
FunctionEnd

; The stand-in exports steering functions that the kit's library does not:
; $0 = 1 when the file at $0 is the stand-in.
Function IsStandin
  System::Call 'kernel32::LoadLibraryExW(w r0, p 0, i 1) p .r1'  ; DONT_RESOLVE_DLL_REFERENCES
  StrCpy $0 0
  ${If} $1 != 0
    System::Call 'kernel32::GetProcAddress(p r1, m "qiro_standin_configure") p .r2'
    ${If} $2 != 0
      StrCpy $0 1
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r1)'
  ${EndIf}
FunctionEnd

; Chooses the runtime library: the kit's file named by the user (checked
; with qiro_sim --check-runtime), else the kit library installed earlier in
; $INSTDIR, else the stand-in. Sets $KitState and $KitProblem.
Function DecideRuntime
  StrCpy $KitProblem ""
  StrCpy $KitCompanions ""
  ; The file already installed, named again: it stays as it is.
  ${If} $KitFile != ""
  ${AndIf} $KitFile == "$INSTDIR\${RUNTIME}"
  ${AndIf} ${FileExists} "$KitFile"
    StrCpy $KitState keep
    StrCpy $NewKitFiles $OldKitFiles
    Return
  ${EndIf}
  ${If} $KitFile != ""
    StrCpy $KitState kit
    ${IfNot} ${FileExists} "$KitFile"
      StrCpy $KitProblem "there is no file $KitFile"
    ${Else}
      ; The verdict's line, then the DLLs it needs from its folder.
      nsExec::ExecToStack '"$PLUGINSDIR\qiro_sim.exe" --check-runtime "$KitFile"'
      Pop $0
      Pop $1
      ${If} $0 != 0
        ; The one line that says what is wrong, without its line end.
        ${TrimNewLines} $1 $KitProblem
        ${If} $KitProblem == ""
          StrCpy $KitProblem "qiro_sim --check-runtime failed ($0)"
        ${EndIf}
      ${Else}
        Call CompanionList
      ${EndIf}
    ${EndIf}
    StrCpy $NewKitFiles $KitCompanions
    Return
  ${EndIf}
  StrCpy $NewKitFiles ""
  StrCpy $KitState standin
  ${If} ${FileExists} "$INSTDIR\${RUNTIME}"
    StrCpy $0 "$INSTDIR\${RUNTIME}"
    Call IsStandin
    ${If} $0 == 0
      StrCpy $KitState keep
      StrCpy $NewKitFiles $OldKitFiles
    ${EndIf}
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  StrCpy $0 $INSTDIR
  Call FolderProblem
  ${If} $1 != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "This folder cannot be used: $1."
    Abort
  ${EndIf}
FunctionEnd

; Creates $INSTDIR (and the folders above it that are missing, the topmost
; of them noted in $MadeFolder) and makes sure that a file can be written in
; it; $Failure is ${EXIT_FOLDER_WRITE} when not.
Function PrepareFolder
  StrCpy $MadeFolder ""
  StrCpy $0 $INSTDIR
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $MadeFolder $0
    ${GetParent} $0 $1
    ${If} $1 == ""
    ${OrIf} $1 == $0
      ${ExitDo}
    ${EndIf}
    StrCpy $0 $1
  ${Loop}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
    StrCpy $Failure ${EXIT_FOLDER_WRITE}
    Return
  ${EndIf}
  ; A file of its own, gone again when closed (CREATE_NEW, write access,
  ; FILE_FLAG_DELETE_ON_CLOSE); one of that name there already (80) does
  ; not say that the folder cannot be written.
  System::Call 'kernel32::CreateFileW(w "$INSTDIR\~qiro-setup-probe.tmp", i 0x40000000, i 0, p 0, i 1, i 0x04000000, p 0) p .r0 ?e'
  Pop $1
  ${If} $0 != -1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${ElseIf} $1 != 80
    StrCpy $Failure ${EXIT_FOLDER_WRITE}
  ${EndIf}
FunctionEnd

; Removes the folders PrepareFolder created, as far as they are empty
; (keeps $0, the failure's message).
Function RemoveMadeFolders
  RMDir "$INSTDIR"
  ${If} $MadeFolder == ""
    Return
  ${EndIf}
  StrCpy $R5 $INSTDIR
  ${DoUntil} $R5 == $MadeFolder
    ${GetParent} $R5 $R6
    ${If} $R6 == ""
    ${OrIf} $R6 == $R5
      Return
    ${EndIf}
    StrCpy $R5 $R6
    RMDir "$R5"
  ${Loop}
FunctionEnd

Function KitPageShow
  !insertmacro MUI_HEADER_TEXT "The QIRO kit's library" "qiroRuntime.dll comes with the QIRO kit, from its maker."
  nsDialogs::Create 1018
  Pop $0
  Call DecideRuntime
  ${If} $KitState == keep
    StrCpy $1 "The kit's qiroRuntime.dll installed earlier stays in place. To replace it, choose another file:"
  ${Else}
    StrCpy $1 "Choose the QIRO kit's qiroRuntime.dll (the 64-bit one). The DLLs it needs that lie beside it in the kit's folder are installed with it. Without it the project's stand-in is installed, and the controllers then show its synthetic motion instead of your hands."
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "$1"
  Pop $0
  ${NSD_CreateText} 0 46u 78% 13u "$KitFile"
  Pop $KitField
  ${NSD_CreateBrowseButton} 80% 45u 20% 15u "Browse..."
  Pop $0
  ${NSD_OnClick} $0 KitBrowse
  nsDialogs::Show
FunctionEnd

Function KitBrowse
  ${NSD_GetText} $KitField $0
  nsDialogs::SelectFileDialog open "$0" "qiroRuntime.dll|qiroRuntime.dll|DLL files (*.dll)|*.dll|All files|*.*"
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $KitField "$0"
  ${EndIf}
FunctionEnd

Function KitPageLeave
  ${NSD_GetText} $KitField $0
  Call FullPath
  StrCpy $KitFile $0
  Call DecideRuntime
  ${If} $KitProblem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "This file cannot be used as the kit's library: $KitProblem"
    Abort
  ${EndIf}
  ${If} $KitState == standin
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "No kit library chosen: the project's stand-in qiroRuntime.dll will be installed. The controllers will show its synthetic motion, not your hands. You can run this installer again later with the kit's file." IDOK +2
    Abort
  ${EndIf}
FunctionEnd

Section "QIRO"
  SetShellVarContext current
  StrCpy $Failure 0
  StrCpy $FailedFile ""
  StrCpy $Registered "$INSTDIR\qiro"

  ; One installation per user: an update goes into the installed one.
  ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $1 != ""
  ${AndIf} $1 != $INSTDIR
  ${AndIf} ${FileExists} "$1\uninstall.exe"
    StrCpy $Failure ${EXIT_OTHER_FOLDER}
    StrCpy $0 "${PRODUCT} is already installed in $1. Install into that folder to update it, or remove it first (Settings > Apps). Nothing was changed."
    Call Fail
  ${EndIf}

  ; A folder chosen on the first page (a /D= is checked at the start).
  StrCpy $0 $INSTDIR
  Call FolderProblem
  ${If} $1 != ""
    StrCpy $Failure ${EXIT_FOLDER}
    StrCpy $0 "The install folder cannot be used: $1. Choose another folder. Nothing was installed."
    Call Fail
  ${EndIf}

  Call DecideRuntime
  ${If} $KitProblem != ""
    StrCpy $Failure ${EXIT_KIT}
    StrCpy $0 "The kit's library cannot be used: $KitProblem. Nothing was installed."
    Call Fail
  ${EndIf}

  Call PrepareFolder
  ${If} $Failure != 0
    Call RemoveMadeFolders
    StrCpy $0 "The install folder $INSTDIR cannot be written: you lack the rights there, or it is on a medium that cannot be written. Choose another folder. Nothing was installed."
    Call Fail
  ${EndIf}
  ${If} $KitState == standin
    DetailPrint "No kit library: the stand-in qiroRuntime.dll is installed; the controllers show its synthetic motion."
  ${ElseIf} $KitState == keep
    DetailPrint "The kit's qiroRuntime.dll installed earlier stays."
  ${ElseIf} $KitCompanions != ""
    DetailPrint "With the kit's qiroRuntime.dll: $KitCompanions"
  ${EndIf}

  ; Copy aside what is there, then write.
  CreateDirectory "$PLUGINSDIR\backup\${BIN}"
  CreateDirectory "$PLUGINSDIR\backup\qiro\resources\input"
  !insertmacro QIRO_FILES Backup
  !insertmacro Backup "${RUNTIME}"
  !insertmacro Backup "uninstall.exe"
  !insertmacro ForEachKitFile "" $OldKitFiles Backup
  !insertmacro ForEachKitFile "" $KitCompanions Backup
  ${If} $Failure == 0
    CreateDirectory "$INSTDIR\${BIN}"
    CreateDirectory "$INSTDIR\qiro\resources\input"
    SetOverwrite try  ; a file in use sets the error flag instead of asking
    !insertmacro QIRO_FILES Put
    ; A new runtime library: the DLLs of the one before it go.
    ${If} $KitState != keep
      !insertmacro ForEachKitFile "" $OldKitFiles Withdraw
    ${EndIf}
    ${If} $Failure == 0
      ${If} $KitState == standin
        !insertmacro Put "${RUNTIME}"
      ${ElseIf} $KitState == kit
        System::Call 'kernel32::CopyFileW(w "$KitFile", w "$INSTDIR\${RUNTIME}", i 0) i .r0'
        ${If} $0 == 0
          StrCpy $Failure ${EXIT_FILE}
          StrCpy $FailedFile "$INSTDIR\${RUNTIME}"
        ${EndIf}
        ${GetParent} "$KitFile" $R4
        !insertmacro ForEachKitFile "" $KitCompanions PutKitFile
      ${EndIf}
    ${EndIf}
    ${If} $Failure == 0
      ClearErrors
      WriteUninstaller "$INSTDIR\uninstall.exe"
      ${If} ${Errors}
        StrCpy $Failure ${EXIT_FILE}
        StrCpy $FailedFile "$INSTDIR\uninstall.exe"
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; Register the driver folder with the installed waymark.
  ${If} $Failure == 0
    DetailPrint 'waymark adddriver "$Registered"'
    nsExec::ExecToStack '"$INSTDIR\waymark.exe" adddriver "$Registered"'
    Pop $0
    Pop $1
    ${If} $0 != 0
      Call RegistryFailure
    ${EndIf}
  ${EndIf}

  ${If} $Failure != 0
    ${If} $Failure == ${EXIT_FILE}
      StrCpy $0 "$FailedFile cannot be written: it is in use. Close the VR runtime and qiro_sim, then run this installer again. Nothing was changed."
    ${Else}
      Call RegistryMessage
      StrCpy $0 "$0 Nothing was installed."
    ${EndIf}
    ; Take back what was written.
    !insertmacro QIRO_FILES Restore
    !insertmacro Restore "${RUNTIME}"
    !insertmacro Restore "uninstall.exe"
    !insertmacro ForEachKitFile "" $OldKitFiles Restore
    !insertmacro ForEachKitFile "" $KitCompanions Restore
    RMDir "$INSTDIR\qiro\resources\input"
    RMDir "$INSTDIR\qiro\resources"
    RMDir "$INSTDIR\${BIN}"
    RMDir "$INSTDIR\qiro\bin"
    RMDir "$INSTDIR\qiro"
    Call RemoveMadeFolders
    Call Fail
  ${EndIf}

  ; The entry in the user's Add/Remove Programs list.
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  WriteRegStr HKCU "${UNINST_KEY}" "InstallDate" "$2$1$0"
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
  ; What the uninstaller hands removedriver, byte for byte.
  WriteRegStr HKCU "${UNINST_KEY}" "DriverFolder" "$Registered"
  ; The kit's DLLs beside qiroRuntime.dll, for the uninstaller and the next
  ; update.
  ${If} $NewKitFiles != ""
    WriteRegStr HKCU "${UNINST_KEY}" "KitFiles" "$NewKitFiles"
  ${Else}
    DeleteRegValue HKCU "${UNINST_KEY}" "KitFiles"
  ${EndIf}

  ; The Start menu: the check and the report (working in the install
  ; folder), the README, the uninstaller.
  SetOutPath "$INSTDIR"
  CreateDirectory "${MENU}"
  CreateShortCut "${MENU}\${CHECK_LINK}" "$SYSDIR\cmd.exe" '${CHECK_ARGS}'
  CreateShortCut "${MENU}\${REPORT_LINK}" "$SYSDIR\cmd.exe" '${REPORT_ARGS}'
  CreateShortCut "${MENU}\README.lnk" "$INSTDIR\README.txt"
  CreateShortCut "${MENU}\Uninstall QIRO.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

; Adds to $OldKitFiles the DLLs that the installed qiroRuntime.dll needs
; from its folder (qiro_sim --check-runtime names them, as for the
; installer) and that the recorded list lacks: put there by hand, as the
; zip's README.txt describes, beside a kit library copied by hand.
Function un.AddNeededKitFiles
  ${IfNot} ${FileExists} "$INSTDIR\qiro_sim.exe"
  ${OrIfNot} ${FileExists} "$INSTDIR\${RUNTIME}"
    Return
  ${EndIf}
  nsExec::ExecToStack '"$INSTDIR\qiro_sim.exe" --check-runtime "$INSTDIR\${RUNTIME}"'
  Pop $0
  Pop $1
  ${If} $0 != 0
    Return
  ${EndIf}
  Call un.CompanionList
  StrCpy $R0 $KitCompanions
  ${DoWhile} $R0 != ""
    Call un.NextItem
    ; Listed already? (names compared in any letter case, as Windows does)
    StrCpy $R5 "|$OldKitFiles|"
    StrLen $R6 "|$R1|"
    StrCpy $R7 0
    StrCpy $R9 0
    ${Do}
      StrCpy $R8 $R5 $R6 $R7
      ${If} $R8 == ""
        ${ExitDo}
      ${ElseIf} $R8 == "|$R1|"
        StrCpy $R9 1
        ${ExitDo}
      ${EndIf}
      IntOp $R7 $R7 + 1
    ${Loop}
    ${If} $R9 == 0
      ${If} $OldKitFiles != ""
        StrCpy $OldKitFiles "$OldKitFiles|"
      ${EndIf}
      StrCpy $OldKitFiles "$OldKitFiles$R1"
    ${EndIf}
  ${Loop}
FunctionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $Failure 0
  Call un.Claim
  ; Run again after the installation is gone (a copy of the uninstaller, a
  ; second click): nothing is left to remove, and the Add/Remove entry, if
  ; any, is another installation's.
  ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
  ${If} $1 != $INSTDIR
  ${AndIfNot} ${FileExists} "$INSTDIR\waymark.exe"
  ${AndIfNot} ${FileExists} "$INSTDIR\${BIN}\driver_qiro.dll"
    MessageBox MB_OK|MB_ICONINFORMATION "QIRO is not installed in $INSTDIR: there is nothing to remove." /SD IDOK
    SetErrorLevel 0
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  StrCpy $Failure 0
  StrCpy $FailedFile ""
  ; The Add/Remove entry, its Start menu folder and what it recorded belong
  ; to the installation it names: one in another folder (installed after
  ; this one's uninstall.exe went missing) keeps them all.
  ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
  StrCpy $OwnEntry 1
  ${If} $1 != ""
  ${AndIf} $1 != $INSTDIR
    StrCpy $OwnEntry 0
  ${EndIf}
  StrCpy $Registered ""
  StrCpy $OldKitFiles ""
  ${If} $OwnEntry == 1
    ReadRegStr $Registered HKCU "${UNINST_KEY}" "DriverFolder"
    ReadRegStr $OldKitFiles HKCU "${UNINST_KEY}" "KitFiles"
  ${EndIf}
  ${If} $Registered == ""
    StrCpy $Registered "$INSTDIR\qiro"
  ${EndIf}
  Call un.AddNeededKitFiles

  ; Nothing is changed while a file is in use: it could not be removed.
  !insertmacro QIRO_FILES CheckFree
  !insertmacro CheckFree "${RUNTIME}"
  !insertmacro ForEachKitFile "un." $OldKitFiles CheckFree
  ${If} $Failure != 0
    StrCpy $0 "$FailedFile is in use. Close the VR runtime and qiro_sim, then run the uninstaller again. Nothing was changed."
    Call un.Fail
  ${EndIf}

  ${If} ${FileExists} "${REGISTRY_FILE}"
    DetailPrint 'waymark removedriver "$Registered"'
    nsExec::ExecToStack '"$INSTDIR\waymark.exe" removedriver "$Registered"'
    Pop $0
    Pop $1
    ${If} $0 != 0
      Call un.RegistryFailure
      Call un.RegistryMessage
      StrCpy $0 "$0 Nothing was removed."
      Call un.Fail
    ${EndIf}
  ${EndIf}

  !insertmacro QIRO_FILES Remove
  Delete "$INSTDIR\${RUNTIME}"
  !insertmacro ForEachKitFile "un." $OldKitFiles Remove
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\qiro\resources\input"
  RMDir "$INSTDIR\qiro\resources"
  RMDir "$INSTDIR\${BIN}"
  RMDir "$INSTDIR\qiro\bin"
  RMDir "$INSTDIR\qiro"
  RMDir "$INSTDIR"
  ${If} $OwnEntry == 1
    Delete "${MENU}\${CHECK_LINK}"
    Delete "${MENU}\${REPORT_LINK}"
    Delete "${MENU}\README.lnk"
    Delete "${MENU}\Uninstall QIRO.lnk"
    RMDir "${MENU}"
    DeleteRegKey HKCU "${UNINST_KEY}"
  ${EndIf}
SectionEnd
