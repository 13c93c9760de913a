# Registers the Stellmark start-up task for the folder that holds this script
# and stellmark.exe, and starts it. Run it once, as administrator:
#   powershell -ExecutionPolicy Bypass -File install-task.ps1
# uninstall-task.ps1 stops the task, removes it and undoes what this script
# did to the folder's permissions.
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$folder = $PSScriptRoot
$exe = Join-Path $folder 'stellmark.exe'
$settings = Join-Path $folder 'config.json'
$log = Join-Path $folder 'log'

# The settings are checked first: a task whose settings cannot work would
# only fail, and nothing is registered until they pass.
& $exe --check
if ($LASTEXITCODE -ne 0) {
    Write-Output 'The settings above have errors: fix config.json, then run install-task.ps1 again.'
    exit 1
}

$xml = [IO.File]::ReadAllText((Join-Path $folder 'stellmark-task.xml'))
$xml = $xml.Replace('STELLMARK_FOLDER', [Security.SecurityElement]::Escape($folder))
# The task runs as LOCAL SERVICE (S-1-5-19). It may read and run the program
# and its scripts but change none of them, nor may other users: the folder
# keeps only Administrators (S-1-5-32-544) and SYSTEM (S-1-5-18) with full
# control, Users (S-1-5-32-545) and LOCAL SERVICE with read and run. Only the
# log folder, where the task works, is LOCAL SERVICE's to write.
New-Item -ItemType Directory -Force -Path $log | Out-Null
icacls $folder /inheritance:r /grant:r '*S-1-5-32-544:(OI)(CI)F' '*S-1-5-18:(OI)(CI)F' `
    '*S-1-5-32-545:(OI)(CI)RX' '*S-1-5-19:(OI)(CI)RX' | Out-Null
icacls $log /grant '*S-1-5-19:(OI)(CI)M' | Out-Null
# config.json holds the passcode: only Administrators, SYSTEM and the task's
# account (which reads it) may open it.
icacls $settings /inheritance:r /grant:r '*S-1-5-32-544:F' '*S-1-5-18:F' '*S-1-5-19:R' | Out-Null
Register-ScheduledTask -TaskName 'Stellmark' -Xml $xml -Force | Out-Null
Start-ScheduledTask -TaskName 'Stellmark'
Write-Output "Stellmark is registered as a start-up task for $folder"
