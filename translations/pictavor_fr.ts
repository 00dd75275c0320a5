<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>DepthTable</name>
    <message>
        <source>Remain Original</source>
        <translation>Conserver l&apos;original</translation>
    </message>
    <message>
        <source>1 bit per pixel</source>
        <translation>1 bit par pixel</translation>
    </message>
    <message>
        <source>2 bit per pixel</source>
        <translation>2 bits par pixel</translation>
    </message>
    <message>
        <source>3 bit per pixel</source>
        <translation>3 bits par pixel</translation>
    </message>
    <message>
        <source>4 bit per pixel</source>
        <translation>4 bits par pixel</translation>
    </message>
    <message>
        <source>5 bit per pixel</source>
        <translation>5 bits par pixel</translation>
    </message>
    <message>
        <source>6 bit per pixel</source>
        <translation>6 bits par pixel</translation>
    </message>
    <message>
        <source>7 bit per pixel</source>
        <translation>7 bits par pixel</translation>
    </message>
    <message>
        <source>8 bit per pixel</source>
        <translation>8 bits par pixel</translation>
    </message>
    <message>
        <source>24 bit per pixel</source>
        <translation>24 bits par pixel</translation>
    </message>
</context>
<context>
    <name>FormatTable</name>
    <message>
        <source>Remain Original Format</source>
        <translation>Conserver le format d&apos;origine</translation>
    </message>
    <message>
        <source>BMP files</source>
        <translation>Fichiers BMP</translation>
    </message>
    <message>
        <source>GIF files</source>
        <translation>Fichiers GIF</translation>
    </message>
    <message>
        <source>JPG files</source>
        <translation>Fichiers JPG</translation>
    </message>
    <message>
        <source>PNG files</source>
        <translation>Fichiers PNG</translation>
    </message>
    <message>
        <source>ICO CUR files</source>
        <translation>Fichiers ICO/CUR</translation>
    </message>
    <message>
        <source>TIF files</source>
        <translation>Fichiers TIF</translation>
    </message>
    <message>
        <source>TGA files</source>
        <translation>Fichiers TGA</translation>
    </message>
    <message>
        <source>PCX files</source>
        <translation>Fichiers PCX</translation>
    </message>
    <message>
        <source>JPC files</source>
        <translation>Fichiers JPC</translation>
    </message>
    <message>
        <source>PGX files</source>
        <translation>Fichiers PGX</translation>
    </message>
    <message>
        <source>PNM files</source>
        <translation>Fichiers PNM</translation>
    </message>
    <message>
        <source>WBMP files</source>
        <translation>Fichiers WBMP</translation>
    </message>
    <message>
        <source>JP2 files</source>
        <translation>Fichiers JP2</translation>
    </message>
    <message>
        <source>WMF EMF files</source>
        <translation>Fichiers WMF/EMF</translation>
    </message>
    <message>
        <source>WEBP files</source>
        <translation>Fichiers WEBP</translation>
    </message>
    <message>
        <source>AVIF files</source>
        <translation>Fichiers AVIF</translation>
    </message>
    <message>
        <source>HEIF files</source>
        <translation>Fichiers HEIF</translation>
    </message>
    <message>
        <source>JPEG XL files</source>
        <translation>Fichiers JPEG XL</translation>
    </message>
</context>
<context>
    <name>ResizerTable</name>
    <message>
        <source>No Resize</source>
        <translation>Pas de redimensionnement</translation>
    </message>
    <message>
        <source>In Percentage Wise</source>
        <translation>En pourcentage</translation>
    </message>
    <message>
        <source>Exact Size</source>
        <translation>Taille exacte</translation>
    </message>
    <message>
        <source>Fixed Width</source>
        <translation>Largeur fixe</translation>
    </message>
    <message>
        <source>Fixed Height</source>
        <translation>Hauteur fixe</translation>
    </message>
    <message>
        <source>Best Fit</source>
        <translation>Ajustement optimal</translation>
    </message>
</context>
<context>
    <name>RunReport</name>
    <message>
        <source>Choose a source and a destination folder</source>
        <translation>Choisissez un dossier source et un dossier de destination</translation>
    </message>
    <message>
        <source>Source folder not found</source>
        <translation>Dossier source introuvable</translation>
    </message>
    <message>
        <source>Destination folder could not be created</source>
        <translation>Impossible de créer le dossier de destination</translation>
    </message>
    <message>
        <source>A folder path is longer than %1 bytes</source>
        <translation>Un chemin de dossier dépasse %1 octets</translation>
    </message>
    <message>
        <source>Stopped: the destination folder cannot be written (%1)</source>
        <translation>Arrêté&#xa0;: impossible d&apos;écrire dans le dossier de destination (%1)</translation>
    </message>
    <message>
        <source>The source folder holds no files</source>
        <translation>Le dossier source ne contient aucun fichier</translation>
    </message>
    <message numerus="yes">
        <source>Cancelled, converted %1 of %n file(s)</source>
        <translation>
            <numerusform>Annulé, converti&#xa0;: %1 sur %n fichier</numerusform>
            <numerusform>Annulé, converti&#xa0;: %1 sur %n fichiers</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Converted %1 of %n file(s)</source>
        <translation>
            <numerusform>Converti&#xa0;: %1 sur %n fichier</numerusform>
            <numerusform>Converti&#xa0;: %1 sur %n fichiers</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n skipped (output exists)</source>
        <translation>
            <numerusform>%n ignoré (sortie existante)</numerusform>
            <numerusform>%n ignorés (sortie existante)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be converted</source>
        <translation>
            <numerusform>%n échec</numerusform>
            <numerusform>%n échecs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n damaged, decoded in part</source>
        <translation>
            <numerusform>%n endommagé, décodé en partie</numerusform>
            <numerusform>%n endommagés, décodés en partie</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n output replaced</source>
        <translation>
            <numerusform>%n sortie remplacée</numerusform>
            <numerusform>%n sorties remplacées</numerusform>
        </translation>
    </message>
    <message>
        <source>; </source>
        <translation>&#xa0;; </translation>
    </message>
    <message>
        <source>%1: its output %2 was replaced by that of %3</source>
        <translation>%1&#xa0;: sa sortie %2 a été remplacée par celle de %3</translation>
    </message>
    <message>
        <source>could not be converted</source>
        <translation>n&apos;a pas pu être converti</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>pictavor::CAboutDlg</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Pictavor icon</source>
        <translation>Icône de Pictavor</translation>
    </message>
    <message>
        <source>Pictavor v1.5

Copyright (C) Brenholt

Released under the MIT licence</source>
        <translation>Pictavor v1.5

Copyright (C) Brenholt

Sous licence MIT</translation>
    </message>
</context>
<context>
    <name>pictavor::CFolderDlg</name>
    <message>
        <source>Please, choose folder.</source>
        <translation>Veuillez choisir un dossier.</translation>
    </message>
</context>
<context>
    <name>pictavor::CMainFrame</name>
    <message>
        <source>A conversion is running. Close anyway?</source>
        <translation>Une conversion est en cours. Fermer quand même&#xa0;?</translation>
    </message>
    <message>
        <source>Closing cancels it: the file being converted is finished, no other is started.</source>
        <translation>Fermer l&apos;annule&#xa0;: le fichier en cours est terminé, aucun autre n&apos;est commencé.</translation>
    </message>
    <message>
        <source>&amp;Cancel and close</source>
        <translation>&amp;Annuler et fermer</translation>
    </message>
    <message>
        <source>&amp;Keep converting</source>
        <translation>&amp;Continuer la conversion</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelDestination</name>
    <message>
        <source>Destination Folder</source>
        <translation>Dossier de destination</translation>
    </message>
    <message>
        <source>Destination Folder path</source>
        <translation>Chemin du dossier de destination</translation>
    </message>
    <message>
        <source>Choose Destination Folder</source>
        <translation>Choisir le dossier de destination</translation>
    </message>
    <message>
        <source>Browse for the destination folder</source>
        <translation>Parcourir pour choisir le dossier de destination</translation>
    </message>
    <message>
        <source>Navigate</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Navigate to the destination folder</source>
        <translation>Aller au dossier de destination</translation>
    </message>
    <message>
        <source>Open the destination folder in the file manager</source>
        <translation>Ouvrir le dossier de destination dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Navigate to destination folder after conversion</source>
        <translation>Ouvrir la destination après la conversion</translation>
    </message>
    <message>
        <source>Destination Format:</source>
        <translation>Format de sortie&#xa0;:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité&#xa0;:</translation>
    </message>
    <message>
        <source>When a file exists:</source>
        <translation>Si un fichier existe&#xa0;:</translation>
    </message>
    <message>
        <source>Replace an output file that exists, skip the picture, or keep both by saving &quot;name (1)&quot;, &quot;name (2)&quot;, ...</source>
        <translation>Remplacer un fichier de sortie existant, ignorer l&apos;image, ou garder les deux en enregistrant «&#xa0;nom (1)&#xa0;», «&#xa0;nom (2)&#xa0;», ...</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Remplacer</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>Garder les deux</translation>
    </message>
    <message>
        <source>Turn photos upright</source>
        <translation>Redresser les photos</translation>
    </message>
    <message>
        <source>Turn the pixels as the photo&apos;s EXIF orientation says it is shown</source>
        <translation>Tourner les pixels comme l&apos;orientation EXIF de la photo indique qu&apos;elle s&apos;affiche</translation>
    </message>
    <message>
        <source>Convert colours to sRGB</source>
        <translation>Convertir les couleurs en sRGB</translation>
    </message>
    <message>
        <source>Convert every picture to sRGB and save it without its colour profile; otherwise only pictures whose format cannot carry their profile are converted</source>
        <translation>Convertir chaque image en sRGB et l&apos;enregistrer sans son profil de couleur&#xa0;; sinon, seules les images dont le format ne peut pas contenir leur profil sont converties</translation>
    </message>
    <message>
        <source>Background:</source>
        <translation>Arrière-plan&#xa0;:</translation>
    </message>
    <message>
        <source>What transparent parts become in formats without transparency (JPEG, PCX, ...)</source>
        <translation>Ce que deviennent les parties transparentes dans les formats sans transparence (JPEG, PCX, ...)</translation>
    </message>
    <message>
        <source>Keep metadata</source>
        <translation>Conserver les métadonnées</translation>
    </message>
    <message>
        <source>Keep the photos&apos; EXIF (date, camera, position), XMP and colour profile</source>
        <translation>Conserver l&apos;EXIF (date, appareil, position), le XMP et le profil de couleur des photos</translation>
    </message>
    <message>
        <source>Remove location (GPS)</source>
        <translation>Supprimer la position (GPS)</translation>
    </message>
    <message>
        <source>Leave out only where the photo was taken; the rest is kept</source>
        <translation>Omettre seulement le lieu de la prise de vue&#xa0;; le reste est conservé</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelEffects</name>
    <message>
        <source>Effects</source>
        <translation>Effets</translation>
    </message>
    <message>
        <source>Set Color Depth:</source>
        <translation>Profondeur&#xa0;:</translation>
    </message>
    <message>
        <source>Normalize contrast</source>
        <translation>Normaliser le contraste</translation>
    </message>
    <message>
        <source>Create negative</source>
        <translation>Créer un négatif</translation>
    </message>
    <message>
        <source>Gray Scaling</source>
        <translation>Niveaux de gris</translation>
    </message>
    <message>
        <source>Mirror effect</source>
        <translation>Effet miroir</translation>
    </message>
    <message>
        <source>Flip effect</source>
        <translation>Retournement</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelRenaming</name>
    <message>
        <source>Renaming</source>
        <translation>Renommage</translation>
    </message>
    <message>
        <source>Output file name template</source>
        <translation>Modèle de nom des fichiers de sortie</translation>
    </message>
    <message>
        <source>Names of the outputs; the button beside it inserts fields</source>
        <translation>Noms des sorties&#xa0;; le bouton à côté insère des champs</translation>
    </message>
    <message>
        <source>Insert name token</source>
        <translation>Insérer un champ de nom</translation>
    </message>
    <message>
        <source>Choose a token to insert into the file name template</source>
        <translation>Choisir un champ à insérer dans le modèle de nom de fichier</translation>
    </message>
    <message>
        <source>Set uppercase for result file name</source>
        <translation>Nom du fichier résultat en majuscules</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelResizing</name>
    <message>
        <source>Resize Options</source>
        <translation>Redimensionnement</translation>
    </message>
    <message>
        <source>Resize Type:</source>
        <translation>Type&#xa0;:</translation>
    </message>
    <message>
        <source>Percentage:</source>
        <translation>Pourcentage&#xa0;:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largeur&#xa0;:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Hauteur&#xa0;:</translation>
    </message>
    <message>
        <source>Resampling:</source>
        <translation>Interpolation&#xa0;:</translation>
    </message>
    <message>
        <source>Nearest neighbour keeps exact pixels; Smooth (Lanczos) averages them, so reduced photos are not jagged</source>
        <translation>Plus proche voisin garde les pixels exacts&#xa0;; Lisse (Lanczos) en fait la moyenne, pour que les photos réduites ne soient pas crénelées</translation>
    </message>
    <message>
        <source>Nearest neighbour</source>
        <translation>Plus proche voisin</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>Lisse</translation>
    </message>
</context>
<context>
    <name>pictavor::CPanelSource</name>
    <message>
        <source>Source Folder</source>
        <translation>Dossier source</translation>
    </message>
    <message>
        <source>Source Folder path</source>
        <translation>Chemin du dossier source</translation>
    </message>
    <message>
        <source>Choose Source Folder</source>
        <translation>Choisir le dossier source</translation>
    </message>
    <message>
        <source>Browse for the source folder</source>
        <translation>Parcourir pour choisir le dossier source</translation>
    </message>
    <message>
        <source>Navigate</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Navigate to the source folder</source>
        <translation>Aller au dossier source</translation>
    </message>
    <message>
        <source>Open the source folder in the file manager</source>
        <translation>Ouvrir le dossier source dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>Inclure les sous-dossiers</translation>
    </message>
    <message>
        <source>Also convert the files of every subfolder (links to folders are not followed, and a destination inside the source folder is left out)</source>
        <translation>Convertir aussi les fichiers de chaque sous-dossier (les liens vers des dossiers ne sont pas suivis, et une destination située dans le dossier source est exclue)</translation>
    </message>
    <message>
        <source>Recreate folder structure</source>
        <translation>Recréer l&apos;arborescence</translation>
    </message>
    <message>
        <source>Put each subfolder&apos;s outputs into the same subfolder of the destination; otherwise all go into the destination folder itself</source>
        <translation>Placer les sorties de chaque sous-dossier dans le même sous-dossier de la destination&#xa0;; sinon, toutes vont dans le dossier de destination lui-même</translation>
    </message>
</context>
<context>
    <name>pictavor::CRenameMenu</name>
    <message>
        <source>Default</source>
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>Original Image Title</source>
        <translation>Titre de l&apos;image d&apos;origine</translation>
    </message>
    <message>
        <source>Original Image Extension</source>
        <translation>Extension de l&apos;image d&apos;origine</translation>
    </message>
    <message>
        <source>Result Image Extension</source>
        <translation>Extension de l&apos;image résultante</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Compteur</translation>
    </message>
    <message>
        <source>Counter (2 digits)</source>
        <translation>Compteur (2 chiffres)</translation>
    </message>
    <message>
        <source>Counter (3 digits)</source>
        <translation>Compteur (3 chiffres)</translation>
    </message>
    <message>
        <source>Counter (4 digits)</source>
        <translation>Compteur (4 chiffres)</translation>
    </message>
    <message>
        <source>Final bits per pixel</source>
        <translation>Bits par pixel obtenus</translation>
    </message>
    <message>
        <source>Requested bits per pixel</source>
        <translation>Bits par pixel demandés</translation>
    </message>
</context>
<context>
    <name>pictavor::CRunReportDlg</name>
    <message>
        <source>Files not converted</source>
        <translation>Fichiers non convertis</translation>
    </message>
    <message>
        <source>Files and reasons</source>
        <translation>Fichiers et raisons</translation>
    </message>
</context>
<context>
    <name>pictavor::CView</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
</context>
<context>
    <name>pictavor::ColourButton</name>
    <message>
        <source>Background colour %1: choose another</source>
        <translation>Couleur d&apos;arrière-plan %1&#xa0;: en choisir une autre</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Arrière-plan</translation>
    </message>
</context>
<context>
    <name>pictavor::ControlPanelDlg</name>
    <message>
        <source>Conversion</source>
        <translation>Conversion</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>À &amp;propos...</translation>
    </message>
    <message>
        <source>P&amp;resets</source>
        <translation>P&amp;réréglages</translation>
    </message>
    <message>
        <source>Apply, save, rename or delete named sets of settings</source>
        <translation>Appliquer, enregistrer, renommer ou supprimer des jeux de paramètres nommés</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>&amp;Details...</source>
        <translation>&amp;Détails...</translation>
    </message>
    <message>
        <source>List the files of the last run that failed or were damaged</source>
        <translation>Lister les fichiers du dernier passage qui ont échoué ou étaient endommagés</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; applied.</source>
        <translation>Préréglage «&#xa0;%1&#xa0;» appliqué.</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) in the source folder would be replaced by their converted copies.</source>
        <translation>
            <numerusform>%n fichier du dossier source serait remplacé par sa copie convertie.</numerusform>
            <numerusform>%n fichiers du dossier source seraient remplacés par leurs copies converties.</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Remplacer</translation>
    </message>
    <message>
        <source>Folder not found</source>
        <translation>Dossier introuvable</translation>
    </message>
    <message>
        <source>File %1 of %2 — %3</source>
        <translation>Fichier %1 sur %2 — %3</translation>
    </message>
    <message>
        <source>File %1 of %2 — %3 — less than a minute left</source>
        <translation>Fichier %1 sur %2 — %3 — moins d&apos;une minute restante</translation>
    </message>
    <message numerus="yes">
        <source>File %1 of %2 — %3 — about %n min left</source>
        <translation>
            <numerusform>Fichier %1 sur %2 — %3 — environ %n min restante</numerusform>
            <numerusform>Fichier %1 sur %2 — %3 — environ %n min restantes</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 — %3</source>
        <translation>%1 sur %2 — %3</translation>
    </message>
    <message>
        <source>Pre&amp;view</source>
        <translation>&amp;Aperçu</translation>
    </message>
    <message>
        <source>Show a picture of the source folder before and after the current settings</source>
        <translation>Montrer une image du dossier source avant et après les réglages actuels</translation>
    </message>
</context>
<context>
    <name>pictavor::PresetMenu</name>
    <message>
        <source>Presets</source>
        <translation>Préréglages</translation>
    </message>
    <message>
        <source>Preset &quot;%1&quot; holds settings this version does not know: %2. They were left out.</source>
        <translation>Le préréglage «&#xa0;%1&#xa0;» contient des paramètres que cette version ne connaît pas&#xa0;: %2. Ils ont été ignorés.</translation>
    </message>
    <message>
        <source>Apply the preset &quot;%1&quot;</source>
        <translation>Appliquer le préréglage «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>No presets yet</source>
        <translation>Aucun préréglage pour l&apos;instant</translation>
    </message>
    <message>
        <source>&amp;Save as preset...</source>
        <translation>&amp;Enregistrer comme préréglage...</translation>
    </message>
    <message>
        <source>&amp;Rename preset</source>
        <translation>&amp;Renommer le préréglage</translation>
    </message>
    <message>
        <source>&amp;Delete preset</source>
        <translation>&amp;Supprimer le préréglage</translation>
    </message>
    <message>
        <source>Save as preset</source>
        <translation>Enregistrer comme préréglage</translation>
    </message>
    <message>
        <source>Name of the preset:</source>
        <translation>Nom du préréglage&#xa0;:</translation>
    </message>
    <message>
        <source>Replace the preset &quot;%1&quot;?</source>
        <translation>Remplacer le préréglage «&#xa0;%1&#xa0;»&#xa0;?</translation>
    </message>
    <message>
        <source>The preset could not be saved.</source>
        <translation>Impossible d&apos;enregistrer le préréglage.</translation>
    </message>
    <message>
        <source>Rename preset</source>
        <translation>Renommer le préréglage</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Nouveau nom&#xa0;:</translation>
    </message>
    <message>
        <source>The preset could not be renamed: is &quot;%1&quot; taken?</source>
        <translation>Impossible de renommer le préréglage&#xa0;: «&#xa0;%1&#xa0;» est-il déjà pris&#xa0;?</translation>
    </message>
    <message>
        <source>Delete the preset &quot;%1&quot;?</source>
        <translation>Supprimer le préréglage «&#xa0;%1&#xa0;»&#xa0;?</translation>
    </message>
</context>
<context>
    <name>pictavor::PreviewWindow</name>
    <message>
        <source>%1 × %2 pixels</source>
        <translation>%1 × %2 pixels</translation>
    </message>
    <message>
        <source>Pictavor Preview</source>
        <translation>Aperçu de Pictavor</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>&amp;Picture:</source>
        <translation>&amp;Image :</translation>
    </message>
    <message>
        <source>Picture to preview</source>
        <translation>Image à prévisualiser</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Avant</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Après</translation>
    </message>
    <message>
        <source>The picture as it is</source>
        <translation>L’image telle qu’elle est</translation>
    </message>
    <message>
        <source>The picture as converted</source>
        <translation>L’image convertie</translation>
    </message>
    <message>
        <source>Name and size of the picture as it is</source>
        <translation>Nom et taille de l’image telle qu’elle est</translation>
    </message>
    <message>
        <source>Name and size of the converted picture</source>
        <translation>Nom et taille de l’image convertie</translation>
    </message>
    <message>
        <source>Estimate of the whole run</source>
        <translation>Estimation pour tout le passage</translation>
    </message>
    <message>
        <source>Preview status</source>
        <translation>État de l’aperçu</translation>
    </message>
    <message>
        <source>Updating the preview...</source>
        <translation>Mise à jour de l’aperçu...</translation>
    </message>
    <message>
        <source>The source folder does not exist.</source>
        <translation>Le dossier source n’existe pas.</translation>
    </message>
    <message>
        <source>The source folder holds no files to convert.</source>
        <translation>Le dossier source ne contient aucun fichier à convertir.</translation>
    </message>
    <message>
        <source>%1
Cannot be read: %2</source>
        <translation>%1
Illisible : %2</translation>
    </message>
    <message>
        <source>%1
%2, %3</source>
        <translation>%1
%2, %3</translation>
    </message>
    <message>
        <source>Cannot be converted: %1</source>
        <translation>Conversion impossible : %1</translation>
    </message>
    <message>
        <source>%1
%2, %3
Exists already: it is skipped.</source>
        <translation>%1
%2, %3
Existe déjà : il est ignoré.</translation>
    </message>
    <message numerus="yes">
        <source>Whole run: about %1 from %2 in %n file(s).</source>
        <translation>
            <numerusform>Passage entier : environ %1 à partir de %2 en %n fichier.</numerusform>
            <numerusform>Passage entier : environ %1 à partir de %2 en %n fichiers.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Estimated from %n converted file(s).</source>
        <translation>
            <numerusform>Estimé d’après %n fichier converti.</numerusform>
            <numerusform>Estimé d’après %n fichiers convertis.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>pictavor::QualityBox</name>
    <message>
        <source>Quality</source>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>1 (smallest file) to 100 (best picture) for JPEG, WebP, AVIF, HEIC and JPEG XL; Default leaves each format its own</source>
        <translation>1 (fichier le plus petit) à 100 (meilleure image) pour JPEG, WebP, AVIF, HEIC et JPEG XL&#xa0;; Par défaut laisse à chaque format le sien</translation>
    </message>
    <message>
        <source>Default (%1)</source>
        <translation>Par défaut (%1)</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Par défaut</translation>
    </message>
</context>
<context>
    <name>pictavor::UpDownControl</name>
    <message>
        <source>Increase %1</source>
        <translation>Augmenter %1</translation>
    </message>
    <message>
        <source>Decrease %1</source>
        <translation>Diminuer %1</translation>
    </message>
</context>
</TS>
