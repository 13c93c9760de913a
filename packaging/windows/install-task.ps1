# Registers the Stellmark start-up task for the folder that holds this script
# and stellmark.exe, and starts it. Run it once, as administrator:
#   powershell -ExecutionPolicy Bypass -File install-task.ps1
# Remove the task again with: Unregister-ScheduledTask -TaskName Stellmark
$ErrorActionPreference = 'Stop'
$folder = $PSScriptRoot
$xml = [IO.File]::ReadAllText((Join-Path $folder 'stellmark-task.xml'))
$xml = $xml.Replace('STELLMARK_FOLDER', [Security.SecurityElement]::Escape($folder))
# The task runs as LOCAL SERVICE, which may then write its log in this folder.
icacls $folder /grant '*S-1-5-19:(OI)(CI)M' | Out-Null
Register-ScheduledTask -TaskName 'Stellmark' -Xml $xml -Force | Out-Null
Start-ScheduledTask -TaskName 'Stellmark'
Write-Output "Stellmark is registered as a start-up task for $folder"
