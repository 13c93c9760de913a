# Stops and removes the Stellmark start-up task that install-task.ps1
# registered for this folder, and gives the folder back the permissions it
# inherits. Run it as administrator:
#   powershell -ExecutionPolicy Bypass -File uninstall-task.ps1
# The folder itself, the settings and the log folder stay; delete them by
# hand when they are no longer needed.
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$folder = $PSScriptRoot
$exe = Join-Path $folder 'stellmark.exe'

$task = Get-ScheduledTask -TaskName 'Stellmark' -ErrorAction SilentlyContinue
if ($task) {
    Stop-ScheduledTask -TaskName 'Stellmark'
    Unregister-ScheduledTask -TaskName 'Stellmark' -Confirm:$false
}
# Stopping the task ends its script; a program the script had started may
# outlive it. Only this folder's stellmark.exe is stopped.
Get-Process -Name 'stellmark' -ErrorAction SilentlyContinue |
    Where-Object { $_.Path -eq $exe } | Stop-Process -Force
# install-task.ps1 cut the folder and config.json off from the permissions
# they inherit and granted LOCAL SERVICE the log folder: back to inherited
# permissions only, for the folder and everything in it.
icacls $folder /reset /t /c | Out-Null
Write-Output "The Stellmark task is removed and $folder has its inherited permissions again"
