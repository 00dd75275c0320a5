<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>DepthTable</name>
    <message>
        <source>Remain Original</source>
        <translation>Original beibehalten</translation>
    </message>
    <message>
        <source>1 bit per pixel</source>
        <translation>1 Bit pro Pixel</translation>
    </message>
    <message>
        <source>2 bit per pixel</source>
        <translation>2 Bit pro Pixel</translation>
    </message>
    <message>
        <source>3 bit per pixel</source>
        <translation>3 Bit pro Pixel</translation>
    </message>
    <message>
        <source>4 bit per pixel</source>
        <translation>4 Bit pro Pixel</translation>
    </message>
    <message>
        <source>5 bit per pixel</source>
        <translation>5 Bit pro Pixel</translation>
    </message>
    <message>
        <source>6 bit per pixel</source>
        <translation>6 Bit pro Pixel</translation>
    </message>
    <message>
        <source>7 bit per pixel</source>
        <translation>7 Bit pro Pixel</translation>
    </message>
    <message>
        <source>8 bit per pixel</source>
        <translation>8 Bit pro Pixel</translation>
    </message>
    <message>
        <source>24 bit per pixel</source>
        <translation>24 Bit pro Pixel</translation>
    </message>
</context>
<context>
    <name>FormatTable</name>
    <message>
        <source>Remain Original Format</source>
        <translation>Originalformat beibehalten</translation>
    </message>
    <message>
        <source>BMP files</source>
        <translation>BMP-Dateien</translation>
    </message>
    <message>
        <source>GIF files</source>
        <translation>GIF-Dateien</translation>
    </message>
    <message>
        <source>JPG files</source>
        <translation>JPG-Dateien</translation>
    </message>
    <message>
        <source>PNG files</source>
        <translation>PNG-Dateien</translation>
    </message>
    <message>
        <source>ICO CUR files</source>
        <translation>ICO-/CUR-Dateien</translation>
    </message>
    <message>
        <source>TIF files</source>
        <translation>TIF-Dateien</translation>
    </message>
    <message>
        <source>TGA files</source>
        <translation>TGA-Dateien</translation>
    </message>
    <message>
        <source>PCX files</source>
        <translation>PCX-Dateien</translation>
    </message>
    <message>
        <source>JPC files</source>
        <translation>JPC-Dateien</translation>
    </message>
    <message>
        <source>PGX files</source>
        <translation>PGX-Dateien</translation>
    </message>
    <message>
        <source>PNM files</source>
        <translation>PNM-Dateien</translation>
    </message>
    <message>
        <source>WBMP files</source>
        <translation>WBMP-Dateien</translation>
    </message>
    <message>
        <source>JP2 files</source>
        <translation>JP2-Dateien</translation>
    </message>
    <message>
        <source>WMF EMF files</source>
        <translation>WMF-/EMF-Dateien</translation>
    </message>
    <message>
        <source>WEBP files</source>
        <translation>WEBP-Dateien</translation>
    </message>
    <message>
        <source>AVIF files</source>
        <translation>AVIF-Dateien</translation>
    </message>
    <message>
        <source>HEIF files</source>
        <translation>HEIF-Dateien</translation>
    </message>
    <message>
        <source>JPEG XL files</source>
        <translation>JPEG-XL-Dateien</translation>
    </message>
</context>
<context>
    <name>ResizerTable</name>
    <message>
        <source>No Resize</source>
        <translation>Keine Größenänderung</translation>
    </message>
    <message>
        <source>In Percentage Wise</source>
        <translation>Prozentual</translation>
    </message>
    <message>
        <source>Exact Size</source>
        <translation>Exakte Größe</translation>
    </message>
    <message>
        <source>Fixed Width</source>
        <translation>Feste Breite</translation>
    </message>
    <message>
        <source>Fixed Height</source>
        <translation>Feste Höhe</translation>
    </message>
    <message>
        <source>Best Fit</source>
        <translation>Einpassen</translation>
    </message>
</context>
<context>
    <name>RunReport</name>
    <message>
        <source>Choose a source and a destination folder</source>
        <translation>Wählen Sie einen Quell- und einen Zielordner</translation>
    </message>
    <message>
        <source>Source folder not found</source>
        <translation>Quellordner nicht gefunden</translation>
    </message>
    <message>
        <source>Destination folder could not be created</source>
        <translation>Der Zielordner konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>A folder path is longer than %1 bytes</source>
        <translation>Ein Ordnerpfad ist länger als %1 Byte</translation>
    </message>
    <message>
        <source>Stopped: the destination folder cannot be written (%1)</source>
        <translation>Angehalten: In den Zielordner kann nicht geschrieben werden (%1)</translation>
    </message>
    <message>
        <source>The source folder holds no files</source>
        <translation>Der Quellordner enthält keine Dateien</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled, converted %1 of %n file(s)</source>
        <translation>
            <numerusform>Abgebrochen, %1 von %n Datei umgewandelt</numerusform>
            <numerusform>Abgebrochen, %1 von %n Dateien umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted %1 of %n file(s)</source>
        <translation>
            <numerusform>%1 von %n Datei umgewandelt</numerusform>
            <numerusform>%1 von %n Dateien umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n skipped (output exists)</source>
        <translation>
            <numerusform>%n übersprungen (Ausgabe vorhanden)</numerusform>
            <numerusform>%n übersprungen (Ausgabe vorhanden)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be converted</source>
        <translation>
            <numerusform>%n fehlgeschlagen</numerusform>
            <numerusform>%n fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n damaged, decoded in part</source>
        <translation>
            <numerusform>%n beschädigt, teils gelesen</numerusform>
            <numerusform>%n beschädigt, teils gelesen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n output replaced</source>
        <translation>
            <numerusform>%n Ausgabe ersetzt</numerusform>
            <numerusform>%n Ausgaben ersetzt</numerusform>
        </translation>
    </message>
    <message>
        <source>; </source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1: its output %2 was replaced by that of %3</source>
        <translation>%1: Die Ausgabe %2 wurde durch die von %3 ersetzt</translation>
    </message>
    <message>
        <source>could not be converted</source>
        <translation>konnte nicht umgewandelt werden</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>pictavor::CAboutDlg</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Pictavor icon</source>
        <translation>Pictavor-Symbol</translation>
    </message>
    <message>
        <source>Pictavor v1.5

Copyright (C) Brenholt

Released under the MIT licence</source>
        <translation>Pictavor v1.5

Copyright (C) Brenholt

Lizenz: MIT</translation>
    </message>
</context>
<context>
    <name>pictavor::CFolderDlg</name>
    <message>
        <source>Please, choose folder.</source>
        <translation>Bitte wählen Sie einen Ordner.</translation>
    </message>
</context>
<context>
    <name>pictavor::CMainFrame</name>
    <message>
        <source>A conversion is running. Close anyway?</source>
        <translation>Eine Umwandlung läuft. Trotzdem schließen?</translation>
    </message>
    <message>
        <source>Closing cancels it: the file being converted is finished, no other is started.</source>
        <translation>Schließen bricht sie ab: Die Datei in Arbeit wird noch fertig umgewandelt, keine weitere wird begonnen.</translation>
    </message>
    <message>
        <source>&amp;Cancel and close</source>
        <translation>&amp;Abbrechen und schließen</translation>
    </message>
    <message>
        <source>&amp;Keep converting</source>
        <translation>&amp;Weiter umwandeln</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelDestination</name>
    <message>
        <source>Destination Folder</source>
        <translation>Zielordner</translation>
    </message>
    <message>
        <source>Destination Folder path</source>
        <translation>Pfad des Zielordners</translation>
    </message>
    <message>
        <source>Choose Destination Folder</source>
        <translation>Zielordner wählen</translation>
    </message>
    <message>
        <source>Browse for the destination folder</source>
        <translation>Zielordner suchen</translation>
    </message>
    <message>
        <source>Navigate</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Navigate to the destination folder</source>
        <translation>Zum Zielordner wechseln</translation>
    </message>
    <message>
        <source>Open the destination folder in the file manager</source>
        <translation>Den Zielordner im Dateimanager öffnen</translation>
    </message>
    <message>
        <source>Navigate to destination folder after conversion</source>
        <translation>Zielordner nach der Umwandlung öffnen</translation>
    </message>
    <message>
        <source>Destination Format:</source>
        <translation>Zielformat:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>When a file exists:</source>
        <translation>Datei existiert:</translation>
    </message>
    <message>
        <source>Replace an output file that exists, skip the picture, or keep both by saving &quot;name (1)&quot;, &quot;name (2)&quot;, ...</source>
        <translation>Eine vorhandene Ausgabedatei ersetzen, das Bild überspringen oder beide behalten und als „Name (1)“, „Name (2)“, ... speichern</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>Beide behalten</translation>
    </message>
    <message>
        <source>Turn photos upright</source>
        <translation>Fotos aufrichten</translation>
    </message>
    <message>
        <source>Turn the pixels as the photo&apos;s EXIF orientation says it is shown</source>
        <translation>Die Pixel so drehen, wie die EXIF-Ausrichtung des Fotos sagt, dass es gezeigt wird</translation>
    </message>
    <message>
        <source>Convert colours to sRGB</source>
        <translation>Farben in sRGB umwandeln</translation>
    </message>
    <message>
        <source>Convert every picture to sRGB and save it without its colour profile; otherwise only pictures whose format cannot carry their profile are converted</source>
        <translation>Jedes Bild in sRGB umwandeln und ohne sein Farbprofil speichern; sonst werden nur Bilder umgewandelt, deren Format ihr Profil nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Hintergrund:</translation>
    </message>
    <message>
        <source>What transparent parts become in formats without transparency (JPEG, PCX, ...)</source>
        <translation>Was aus transparenten Bereichen in Formaten ohne Transparenz wird (JPEG, PCX, ...)</translation>
    </message>
    <message>
        <source>Keep metadata</source>
        <translation>Metadaten behalten</translation>
    </message>
    <message>
        <source>Keep the photos&apos; EXIF (date, camera, position), XMP and colour profile</source>
        <translation>EXIF (Datum, Kamera, Standort), XMP und Farbprofil der Fotos behalten</translation>
    </message>
    <message>
        <source>Remove location (GPS)</source>
        <translation>Standort entfernen (GPS)</translation>
    </message>
    <message>
        <source>Leave out only where the photo was taken; the rest is kept</source>
        <translation>Nur den Aufnahmeort weglassen; der Rest bleibt erhalten</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelEffects</name>
    <message>
        <source>Effects</source>
        <translation>Effekte</translation>
    </message>
    <message>
        <source>Set Color Depth:</source>
        <translation>Farbtiefe:</translation>
    </message>
    <message>
        <source>Normalize contrast</source>
        <translation>Kontrast normalisieren</translation>
    </message>
    <message>
        <source>Create negative</source>
        <translation>Negativ erzeugen</translation>
    </message>
    <message>
        <source>Gray Scaling</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>Mirror effect</source>
        <translation>Spiegeln</translation>
    </message>
    <message>
        <source>Flip effect</source>
        <translation>Kippen</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelRenaming</name>
    <message>
        <source>Renaming</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Output file name template</source>
        <translation>Vorlage für Ausgabedateinamen</translation>
    </message>
    <message>
        <source>Names of the outputs; the button beside it inserts fields</source>
        <translation>Namen der Ausgaben; die Schaltfläche daneben fügt Felder ein</translation>
    </message>
    <message>
        <source>Insert name token</source>
        <translation>Namensfeld einfügen</translation>
    </message>
    <message>
        <source>Choose a token to insert into the file name template</source>
        <translation>Ein Feld zum Einfügen in die Dateinamenvorlage wählen</translation>
    </message>
    <message>
        <source>Set uppercase for result file name</source>
        <translation>Ergebnisdateinamen in Großbuchstaben</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelResizing</name>
    <message>
        <source>Resize Options</source>
        <translation>Größe ändern</translation>
    </message>
    <message>
        <source>Resize Type:</source>
        <translation>Verfahren:</translation>
    </message>
    <message>
        <source>Percentage:</source>
        <translation>Prozent:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Resampling:</source>
        <translation>Interpolation:</translation>
    </message>
    <message>
        <source>Nearest neighbour keeps exact pixels; Smooth (Lanczos) averages them, so reduced photos are not jagged</source>
        <translation>Nächster Nachbar behält die Pixel genau bei; Glatt (Lanczos) mittelt sie, sodass verkleinerte Fotos nicht gezackt wirken</translation>
    </message>
    <message>
        <source>Nearest neighbour</source>
        <translation>Nächster Nachbar</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>Glatt</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelSource</name>
    <message>
        <source>Source Folder</source>
        <translation>Quellordner</translation>
    </message>
    <message>
        <source>Source Folder path</source>
        <translation>Pfad des Quellordners</translation>
    </message>
    <message>
        <source>Choose Source Folder</source>
        <translation>Quellordner wählen</translation>
    </message>
    <message>
        <source>Browse for the source folder</source>
        <translation>Quellordner suchen</translation>
    </message>
    <message>
        <source>Navigate</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Navigate to the source folder</source>
        <translation>Zum Quellordner wechseln</translation>
    </message>
    <message>
        <source>Open the source folder in the file manager</source>
        <translation>Den Quellordner im Dateimanager öffnen</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Mit Unterordnern</translation>
    </message>
    <message>
        <source>Also convert the files of every subfolder (links to folders are not followed, and a destination inside the source folder is left out)</source>
        <translation>Auch die Dateien aller Unterordner umwandeln (Verknüpfungen zu Ordnern wird nicht gefolgt, und ein Ziel innerhalb des Quellordners wird ausgelassen)</translation>
    </message>
    <message>
        <source>Recreate folder structure</source>
        <translation>Ordnerstruktur nachbilden</translation>
    </message>
    <message>
        <source>Put each subfolder&apos;s outputs into the same subfolder of the destination; otherwise all go into the destination folder itself</source>
        <translation>Die Ausgaben jedes Unterordners in denselben Unterordner des Ziels legen; sonst kommen alle direkt in den Zielordner</translation>
    </message>
</context>
<context>
    <name>pictavor::CRenameMenu</name>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Original Image Title</source>
        <translation>Titel des Originalbilds</translation>
    </message>
    <message>
        <source>Original Image Extension</source>
        <translation>Endung des Originalbilds</translation>
    </message>
    <message>
        <source>Result Image Extension</source>
        <translation>Endung des Ergebnisbilds</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>Counter (2 digits)</source>
        <translation>Zähler (2 Stellen)</translation>
    </message>
    <message>
        <source>Counter (3 digits)</source>
        <translation>Zähler (3 Stellen)</translation>
    </message>
    <message>
        <source>Counter (4 digits)</source>
        <translation>Zähler (4 Stellen)</translation>
    </message>
    <message>
        <source>Final bits per pixel</source>
        <translation>Erreichte Bit pro Pixel</translation>
    </message>
    <message>
        <source>Requested bits per pixel</source>
        <translation>Gewünschte Bit pro Pixel</translation>
    </message>
</context>
<context>
    <name>pictavor::CRunReportDlg</name>
    <message>
        <source>Files not converted</source>
        <translation>Nicht umgewandelte Dateien</translation>
    </message>
    <message>
        <source>Files and reasons</source>
        <translation>Dateien und Gründe</translation>
    </message>
</context>
<context>
    <name>pictavor::CView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>pictavor::ColourButton</name>
    <message>
        <source>Background colour %1: choose another</source>
        <translation>Hintergrundfarbe %1: eine andere wählen</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
</context>
<context>
    <name>pictavor::ControlPanelDlg</name>
    <message>
        <source>Conversion</source>
        <translation>Umwandlung</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>Ü&amp;ber...</translation>
    </message>
    <message>
        <source>P&amp;resets</source>
        <translation>&amp;Vorgaben</translation>
    </message>
    <message>
        <source>Apply, save, rename or delete named sets of settings</source>
        <translation>Benannte Einstellungssätze anwenden, speichern, umbenennen oder löschen</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Details...</source>
        <translation>&amp;Details...</translation>
    </message>
    <message>
        <source>List the files of the last run that failed or were damaged</source>
        <translation>Die Dateien des letzten Laufs auflisten, die fehlschlugen oder beschädigt waren</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; applied.</source>
        <translation>Vorgabe „%1“ angewendet.</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) in the source folder would be replaced by their converted copies.</source>
        <translation>
            <numerusform>%n Datei im Quellordner würde durch ihre umgewandelte Kopie ersetzt.</numerusform>
            <numerusform>%n Dateien im Quellordner würden durch ihre umgewandelten Kopien ersetzt.</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Ersetzen</translation>
    </message>
    <message>
        <source>Folder not found</source>
        <translation>Ordner nicht gefunden</translation>
    </message>
    <message>
        <source>File %1 of %2 — %3</source>
        <translation>Datei %1 von %2 — %3</translation>
    </message>
    <message>
        <source>File %1 of %2 — %3 — less than a minute left</source>
        <translation>Datei %1 von %2 — %3 — noch weniger als eine Minute</translation>
    </message>
    <message numerus="yes">
        <source>File %1 of %2 — %3 — about %n min left</source>
        <translation>
            <numerusform>Datei %1 von %2 — %3 — noch etwa %n Min.</numerusform>
            <numerusform>Datei %1 von %2 — %3 — noch etwa %n Min.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 — %3</source>
        <translation>%1 von %2 — %3</translation>
    </message>
    <message>
        <source>Pre&amp;view</source>
        <translation>Vor&amp;schau</translation>
    </message>
    <message>
        <source>Show a picture of the source folder before and after the current settings</source>
        <translation>Ein Bild des Quellordners vor und nach den aktuellen Einstellungen zeigen</translation>
    </message>
</context>
<context>
    <name>pictavor::PresetMenu</name>
    <message>
        <source>Presets</source>
        <translation>Vorgaben</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; holds settings this version does not know: %2. They were left out.</source>
        <translation>Die Vorgabe „%1“ enthält Einstellungen, die diese Version nicht kennt: %2. Sie wurden ausgelassen.</translation>
    </message>
    <message>
        <source>Apply the preset &quot;%1&quot;</source>
        <translation>Vorgabe „%1“ anwenden</translation>
    </message>
    <message>
        <source>No presets yet</source>
        <translation>Noch keine Vorgaben</translation>
    </message>
    <message>
        <source>&amp;Save as preset...</source>
        <translation>Als Vorgabe &amp;speichern...</translation>
    </message>
    <message>
        <source>&amp;Rename preset</source>
        <translation>Vorgabe &amp;umbenennen</translation>
    </message>
    <message>
        <source>&amp;Delete preset</source>
        <translation>Vorgabe &amp;löschen</translation>
    </message>
    <message>
        <source>Save as preset</source>
        <translation>Als Vorgabe speichern</translation>
    </message>
    <message>
        <source>Name of the preset:</source>
        <translation>Name der Vorgabe:</translation>
    </message>
    <message>
        <source>Replace the preset &quot;%1&quot;?</source>
        <translation>Die Vorgabe „%1“ ersetzen?</translation>
    </message>
    <message>
        <source>The preset could not be saved.</source>
        <translation>Die Vorgabe konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Rename preset</source>
        <translation>Vorgabe umbenennen</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Neuer Name:</translation>
    </message>
    <message>
        <source>The preset could not be renamed: is &quot;%1&quot; taken?</source>
        <translation>Die Vorgabe konnte nicht umbenannt werden: Ist „%1“ schon vergeben?</translation>
    </message>
    <message>
        <source>Delete the preset &quot;%1&quot;?</source>
        <translation>Die Vorgabe „%1“ löschen?</translation>
    </message>
</context>
<context>
    <name>pictavor::PreviewWindow</name>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 Pixel</translation>
    </message>
    <message>
        <source>Pictavor Preview</source>
        <translation>Pictavor-Vorschau</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>&amp;Picture:</source>
        <translation>&amp;Bild:</translation>
    </message>
    <message>
        <source>Picture to preview</source>
        <translation>Bild für die Vorschau</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nachher</translation>
    </message>
    <message>
        <source>The picture as it is</source>
        <translation>Das Bild, wie es ist</translation>
    </message>
    <message>
        <source>The picture as converted</source>
        <translation>Das Bild nach der Umwandlung</translation>
    </message>
    <message>
        <source>Name and size of the picture as it is</source>
        <translation>Name und Größe des Bildes, wie es ist</translation>
    </message>
    <message>
        <source>Name and size of the converted picture</source>
        <translation>Name und Größe des umgewandelten Bildes</translation>
    </message>
    <message>
        <source>Estimate of the whole run</source>
        <translation>Schätzung für den ganzen Lauf</translation>
    </message>
    <message>
        <source>Preview status</source>
        <translation>Stand der Vorschau</translation>
    </message>
    <message>
        <source>Updating the preview...</source>
        <translation>Die Vorschau wird aktualisiert...</translation>
    </message>
    <message>
        <source>The source folder does not exist.</source>
        <translation>Der Quellordner existiert nicht.</translation>
    </message>
    <message>
        <source>The source folder holds no files to convert.</source>
        <translation>Der Quellordner enthält keine Dateien zum Umwandeln.</translation>
    </message>
    <message>
        <source>%1
Cannot be read: %2</source>
        <translation>%1
Nicht lesbar: %2</translation>
    </message>
    <message>
        <source>%1
%2, %3</source>
        <translation>%1
%2, %3</translation>
    </message>
    <message>
        <source>Cannot be converted: %1</source>
        <translation>Nicht umwandelbar: %1</translation>
    </message>
    <message>
        <source>%1
%2, %3
Exists already: it is skipped.</source>
        <translation>%1
%2, %3
Existiert bereits: wird übersprungen.</translation>
    </message>
    <message numerus="yes">
        <source>Whole run: about %1 from %2 in %n file(s).</source>
        <translation>
            <numerusform>Ganzer Lauf: etwa %1 aus %2 in %n Datei.</numerusform>
            <numerusform>Ganzer Lauf: etwa %1 aus %2 in %n Dateien.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Estimated from %n converted file(s).</source>
        <translation>
            <numerusform>Geschätzt aus %n umgewandelten Datei.</numerusform>
            <numerusform>Geschätzt aus %n umgewandelten Dateien.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>pictavor::QualityBox</name>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>1 (smallest file) to 100 (best picture) for JPEG, WebP, AVIF, HEIC and JPEG XL; Default leaves each format its own</source>
        <translation>1 (kleinste Datei) bis 100 (bestes Bild) für JPEG, WebP, AVIF, HEIC und JPEG XL; Standard lässt jedem Format sein eigenes</translation>
    </message>
    <message>
        <source>Default (%1)</source>
        <translation>Standard (%1)</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
</context>
<context>
    <name>pictavor::UpDownControl</name>
    <message>
        <source>Increase %1</source>
        <translation>%1 erhöhen</translation>
    </message>
    <message>
        <source>Decrease %1</source>
        <translation>%1 verringern</translation>
    </message>
</context>
</TS>
