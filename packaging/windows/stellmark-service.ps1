# Runs stellmark.exe from this folder for the start-up task, in the folder's
# log folder, the only one the task's account may write (the program's log,
# its geocoding cache and last-error.txt live there). The settings are
# checked before each start: while they have an error nothing is started and
# the task stops, with the check's findings in log\last-error.txt (fix
# config.json, then start the task again). A run that fails (a report that could not be
# sent) is started again a minute later, for as long as the task runs. A run
# that ends with status 0 ends the task.
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [Text.Encoding]::UTF8
$log = Join-Path $PSScriptRoot 'log'
Set-Location -LiteralPath $log
$exe = Join-Path $PSScriptRoot 'stellmark.exe'
$lastError = Join-Path $log 'last-error.txt'
$runError = Join-Path $log 'run-error.tmp'

# Failures are appended with their time, so earlier ones stay; past 64 KiB
# the file keeps only its newest 32 KiB.
function Add-Failure([string] $text) {
    $stamp = Get-Date -Format 'yyyy-MM-dd HH:mm:ss'
    [IO.File]::AppendAllText($lastError, "[$stamp] $($text.TrimEnd())`r`n", [Text.Encoding]::UTF8)
    $bytes = [IO.File]::ReadAllBytes($lastError)
    if ($bytes.Length -gt 65536) {
        $start = $bytes.Length - 32768
        [IO.File]::WriteAllBytes($lastError, $bytes[$start..($bytes.Length - 1)])
    }
}

while ($true) {
    $check = (& $exe --check 2>&1 | Out-String)
    if ($LASTEXITCODE -ne 0) {
        Add-Failure $check
        exit 1
    }
    $run = Start-Process -FilePath $exe -WorkingDirectory $log -NoNewWindow -Wait `
        -PassThru -RedirectStandardError $runError
    if ($run.ExitCode -eq 0) { exit 0 }
    Add-Failure ([IO.File]::ReadAllText($runError, [Text.Encoding]::UTF8))
    Start-Sleep -Seconds 60
}
