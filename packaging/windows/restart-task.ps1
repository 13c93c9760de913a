# Applies an edit of config.json to the running Stellmark task: checks the
# settings, stops the task and this folder's stellmark.exe, and starts the
# task again. (The task ignores a start while its run goes on, so starting
# it alone would leave the old settings on the air until the next boot.)
# Run it as administrator, from any folder:
#   powershell -ExecutionPolicy Bypass -File C:\path\to\stellmark\restart-task.ps1
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$folder = $PSScriptRoot
$exe = Join-Path $folder 'stellmark.exe'

# Nothing is stopped while the edited settings fail the check: the run that
# is on the air keeps going.
& $exe --check
if ($LASTEXITCODE -ne 0) {
    Write-Output 'The settings above have errors: fix config.json, then run restart-task.ps1 again.'
    exit 1
}
Stop-ScheduledTask -TaskName 'Stellmark'
# Stopping the task ends its script; a program the script had started may
# outlive it. Only this folder's stellmark.exe is stopped.
Get-Process -Name 'stellmark' -ErrorAction SilentlyContinue |
    Where-Object { $_.Path -eq $exe } | Stop-Process -Force
Start-ScheduledTask -TaskName 'Stellmark'
Write-Output "Stellmark is running again with the settings in $folder"
