# Registers the Stellmark start-up task for the folder that holds this script
# and stellmark.exe, and starts it. Run it once, as administrator:
#   powershell -ExecutionPolicy Bypass -File install-task.ps1
# Remove the task again with: Unregister-ScheduledTask -TaskName Stellmark
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$folder = $PSScriptRoot
$exe = Join-Path $folder 'stellmark.exe'
$settings = Join-Path $folder 'config.json'

# The settings are checked first: a task whose settings cannot work would
# only fail, and nothing is registered until they pass.
& $exe --check
if ($LASTEXITCODE -ne 0) {
    Write-Output 'The settings above have errors: fix config.json, then run install-task.ps1 again.'
    exit 1
}

$xml = [IO.File]::ReadAllText((Join-Path $folder 'stellmark-task.xml'))
$xml = $xml.Replace('STELLMARK_FOLDER', [Security.SecurityElement]::Escape($folder))
# The task runs as LOCAL SERVICE, which may then write its log in this folder.
icacls $folder /grant '*S-1-5-19:(OI)(CI)M' | Out-Null
# config.json holds the passcode: only Administrators, SYSTEM and the task's
# account (LOCAL SERVICE, which reads it) may open it.
icacls $settings /inheritance:r /grant:r '*S-1-5-32-544:F' '*S-1-5-18:F' '*S-1-5-19:R' | Out-Null
Register-ScheduledTask -TaskName 'Stellmark' -Xml $xml -Force | Out-Null
Start-ScheduledTask -TaskName 'Stellmark'
Write-Output "Stellmark is registered as a start-up task for $folder"
