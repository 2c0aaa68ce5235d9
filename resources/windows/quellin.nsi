; The Windows setup program of Quellin, built by scripts/windows-package with makensis from the
; same files as the zip:
;   makensis -DVERSION=1.0.3 -DFILES=<install list> -DUNFILES=<uninstall list>
;            -DLICENSE=<licence text> -DICON=<quellin.ico> -DOUTFILE=<setup.exe> quellin.nsi
;
; It installs for the user who runs it, without administrator rights, into
; %LOCALAPPDATA%\Programs\Quellin; started elevated (or with /ALLUSERS) it installs for all users
; into Program Files. /CURRENTUSER keeps a per-user install also when elevated. /S installs
; silently, /D=FOLDER (last on the command line) picks the folder. A newer version is installed
; over an older one in place, in the folder the older one used, after asking a running Quellin to
; close. The uninstaller removes the program's files, shortcuts, its entry in the list of
; installed programs and its "Start with windows" value, and keeps the player's host list,
; settings and history (%LOCALAPPDATA%\Quellin) unless its box is ticked.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
!include WinMessages.nsh

${Using:StrFunc} UnStrStr

!define PRODUCT "Quellin"
!define PUBLISHER "The Quellin developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quellin"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define MAIN_WINDOW "Game-Scanner"
!define SERVERS_WINDOW "Quellin Servers"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\zerv.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Quellin"

Var AllUsers  ; 1: installed (or being installed) for all users

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Asks a running Quellin (its main window and its server window) to close, as its Exit button
; would: it saves its settings and host list and ends. Waits up to ten seconds; when a window is
; still there, the user is asked to close it (a silent run gives up with exit code 2).
!macro CloseRunningQuellin un
Function ${un}CloseRunningQuellin
    StrCpy $1 0
    retry:
    FindWindow $0 "" "${MAIN_WINDOW}"
    ${If} $0 <> 0
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
    FindWindow $0 "" "${SERVERS_WINDOW}"
    ${If} $0 <> 0
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
    StrCpy $2 0
    wait:
    FindWindow $0 "" "${MAIN_WINDOW}"
    FindWindow $3 "" "${SERVERS_WINDOW}"
    ${If} $0 = 0
    ${AndIf} $3 = 0
        Return
    ${EndIf}
    ${If} $2 < 20
        IntOp $2 $2 + 1
        Sleep 500
        Goto wait
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Quellin is still running. Close it (its Exit button), then press Retry." \
        /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
FunctionEnd
!macroend
!insertmacro CloseRunningQuellin ""
!insertmacro CloseRunningQuellin "un."

Function .onInit
    ; /ALLUSERS and /CURRENTUSER choose; otherwise an elevated start installs for all users.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${Else}
        ClearErrors
        ${GetOptions} $R0 "/CURRENTUSER" $R1
        ${If} ${Errors}
            UserInfo::GetAccountType
            Pop $R2
            ${If} $R2 == "Admin"
                StrCpy $AllUsers 1
            ${EndIf}
        ${EndIf}
    ${EndIf}

    ${If} $AllUsers == 1
        SetShellVarContext all
        ReadRegStr $R3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${Else}
        StrCpy $AllUsers 0
        SetShellVarContext current
        ReadRegStr $R3 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ; /D= sets the folder before this runs; otherwise an earlier install's folder, else the
    ; usual one.
    ${If} $INSTDIR == ""
        ${If} $R3 != ""
            StrCpy $INSTDIR $R3
        ${ElseIf} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Quellin (required)" SecProgram
    SectionIn RO
    Call CloseRunningQuellin
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\Quellin.lnk" "$INSTDIR\zerv.exe" "" "$INSTDIR\zerv.exe" 0
    CreateShortcut "$SMPROGRAMS\Quellin Servers.lnk" "$INSTDIR\zerv-servers.exe" "" \
        "$INSTDIR\zerv-servers.exe" 0

    ${GetSize} "$INSTDIR" "/S=0K" $R1 $R2 $R3
    ${If} $AllUsers == 1
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zerv.exe,0"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /ALLUSERS'
        WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" \
            '"$INSTDIR\uninstall.exe" /ALLUSERS /S'
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R1
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${Else}
        WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
        WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
        WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
        WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zerv.exe,0"
        WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
        WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
        WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R1
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${EndIf}
SectionEnd

Section /o "Desktop shortcut" SecDesktop
    CreateShortcut "$DESKTOP\Quellin.lnk" "$INSTDIR\zerv.exe" "" "$INSTDIR\zerv.exe" 0
SectionEnd

Function un.onInit
    ; The uninstaller of an all-users install is written with /ALLUSERS on its command line;
    ; an entry under HKLM for this folder says so too.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ReadRegStr $R3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${IfNot} ${Errors}
    ${OrIf} $R3 == $INSTDIR
        StrCpy $AllUsers 1
        SetShellVarContext all
    ${Else}
        StrCpy $AllUsers 0
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Section "un.Quellin" UnSecProgram
    SectionIn RO
    Call un.CloseRunningQuellin
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\Quellin.lnk"
    Delete "$SMPROGRAMS\Quellin Servers.lnk"
    Delete "$DESKTOP\Quellin.lnk"
    ${If} $AllUsers == 1
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${Else}
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${EndIf}

    ; "Start with windows" of the user who uninstalls, when it starts this copy of Quellin.
    ReadRegStr $R0 HKCU "${RUN_KEY}" "${PRODUCT}"
    ${UnStrStr} $R1 $R0 "$INSTDIR\zerv.exe"
    ${If} $R1 != ""
        DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    ${EndIf}
SectionEnd

Section /o "un.Remove my host list, settings and history" UnSecData
    ; The player's own files live in the per-user folder, whatever the install mode.
    SetShellVarContext current
    RMDir /r "$LOCALAPPDATA\Quellin"
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${EndIf}
SectionEnd
