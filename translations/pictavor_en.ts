<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>RunReport</name>
    <message numerus="yes">
        <source>Cancelled, converted %1 of %n file(s)</source>
        <translation>
            <numerusform>Cancelled, converted %1 of %n file</numerusform>
            <numerusform>Cancelled, converted %1 of %n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted %1 of %n file(s)</source>
        <translation>
            <numerusform>Converted %1 of %n file</numerusform>
            <numerusform>Converted %1 of %n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n skipped (output exists)</source>
        <translation>
            <numerusform>%n skipped (output exists)</numerusform>
            <numerusform>%n skipped (output exists)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be converted</source>
        <translation>
            <numerusform>%n could not be converted</numerusform>
            <numerusform>%n could not be converted</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n damaged, decoded in part</source>
        <translation>
            <numerusform>%n damaged, decoded in part</numerusform>
            <numerusform>%n damaged, decoded in part</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n output replaced</source>
        <translation>
            <numerusform>%n output replaced</numerusform>
            <numerusform>%n output replaced</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>pictavor::ControlPanelDlg</name>
    <message numerus="yes">
        <source>%n file(s) in the source folder would be replaced by their converted copies.</source>
        <translation>
            <numerusform>%n file in the source folder would be replaced by its converted copy.</numerusform>
            <numerusform>%n files in the source folder would be replaced by their converted copies.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>File %1 of %2 — %3 — about %n min left</source>
        <translation>
            <numerusform>File %1 of %2 — %3 — about %n min left</numerusform>
            <numerusform>File %1 of %2 — %3 — about %n min left</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>pictavor::PreviewWindow</name>
    <message numerus="yes">
        <source>Whole run: about %1 from %2 in %n file(s).</source>
        <translation>
            <numerusform>Whole run: about %1 from %2 in %n file.</numerusform>
            <numerusform>Whole run: about %1 from %2 in %n files.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Estimated from %n converted file(s).</source>
        <translation>
            <numerusform>Estimated from %n converted file.</numerusform>
            <numerusform>Estimated from %n converted files.</numerusform>
        </translation>
    </message>
</context>
</TS>
