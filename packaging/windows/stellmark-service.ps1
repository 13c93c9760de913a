# Runs stellmark.exe from this folder for the start-up task. A run that fails
# (a report that could not be sent, a setting to fix) is started again a
# minute later, for as long as the task runs; the message of the last failure
# is kept in last-error.txt. A run that ends with status 0 ends the task.
$ErrorActionPreference = 'Stop'
Set-Location -LiteralPath $PSScriptRoot
while ($true) {
    $run = Start-Process -FilePath (Join-Path $PSScriptRoot 'stellmark.exe') `
        -WorkingDirectory $PSScriptRoot -NoNewWindow -Wait -PassThru `
        -RedirectStandardError (Join-Path $PSScriptRoot 'last-error.txt')
    if ($run.ExitCode -eq 0) { exit 0 }
    Start-Sleep -Seconds 60
}
